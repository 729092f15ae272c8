/* The raw references of the flood benchmark: a reader of the WebSocket frames
 * in plain C, with no library and no decoding. It logs in, opens the feed and
 * writes each data frame's payload as a line to standard error, until a close
 * frame or the end of the connection.
 *
 *   raw_reader PORT --per-line   one write per line
 *   raw_reader PORT --batched    the lines of everything one socket read
 *                                delivered, in one write
 *
 * Only what the bundled backend sends is handled: unmasked frames, no
 * extensions; a fragmented message is written frame by frame. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

enum { kRead = 64 * 1024 };

static int dial(int port) {
  struct sockaddr_in addr = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port)};
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
    perror("connect");
    exit(1);
  }
  return fd;
}

static void sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) exit(1);
    data += n;
    size -= (size_t)n;
  }
}

/* Reads until the end of the HTTP head; returns its length and leaves what
 * followed it in `buf` after the head. */
static size_t readHead(int fd, char* buf, size_t cap, size_t* have) {
  *have = 0;
  for (;;) {
    ssize_t n = read(fd, buf + *have, cap - *have - 1);
    if (n <= 0) exit(1);
    *have += (size_t)n;
    buf[*have] = 0;
    char* end = strstr(buf, "\r\n\r\n");
    if (end) return (size_t)(end + 4 - buf);
  }
}

static void loginToken(int port, char* token, size_t cap) {
  int fd = dial(port);
  const char body[] = "{\"account_number\":\"demo-user\",\"password\":\"tulipfox\"}";
  char req[512];
  int n = snprintf(req, sizeof req,
                   "POST /api/v1/login HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                   "Content-Type: application/json\r\nContent-Length: %zu\r\n"
                   "Connection: close\r\n\r\n%s",
                   port, sizeof body - 1, body);
  sendAll(fd, req, (size_t)n);
  char buf[8192];
  size_t have = 0;
  ssize_t r;
  while (have < sizeof buf - 1 && (r = read(fd, buf + have, sizeof buf - 1 - have)) > 0)
    have += (size_t)r;
  buf[have] = 0;
  close(fd);
  char* at = strstr(buf, "\"token\":\"");
  if (!at) exit(1);
  at += 9;
  size_t len = strcspn(at, "\"");
  if (len >= cap) exit(1);
  memcpy(token, at, len);
  token[len] = 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: raw_reader PORT --per-line|--batched\n");
    return 2;
  }
  int port = atoi(argv[1]);
  int batched = strcmp(argv[2], "--batched") == 0;
  char token[512];
  loginToken(port, token, sizeof token);

  int fd = dial(port);
  char req[1024];
  int n = snprintf(req, sizeof req,
                   "GET /ws?token=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n",
                   token, port);
  sendAll(fd, req, (size_t)n);

  /* `in` holds received bytes not yet taken as frames; it grows for a frame
   * larger than it. */
  size_t cap = 4 * kRead;
  char* in = malloc(cap);
  size_t have = 0;
  size_t head = readHead(fd, in, cap, &have);
  if (strncmp(in, "HTTP/1.1 101", 12) != 0) return 1;
  memmove(in, in + head, have - head);
  have -= head;
  char* out = malloc(cap);
  size_t outLen = 0, outCap = cap;
  long count = 0;
  for (;;) {
    size_t at = 0;
    for (;;) {
      if (have - at < 2) break;
      const unsigned char* f = (const unsigned char*)in + at;
      int opcode = f[0] & 0x0F;
      uint64_t len = f[1] & 0x7F;
      size_t hdr = 2;
      if (len == 126) {
        if (have - at < 4) break;
        len = ((uint64_t)f[2] << 8) | f[3];
        hdr = 4;
      } else if (len == 127) {
        if (have - at < 10) break;
        len = 0;
        for (int i = 0; i < 8; ++i) len = (len << 8) | f[2 + i];
        hdr = 10;
      }
      if (have - at < hdr + len) {
        if (hdr + len > cap) {
          cap = hdr + len + kRead;
          in = realloc(in, cap);
        }
        break;
      }
      const char* payload = in + at + hdr;
      at += hdr + len;
      if (opcode == 0x8) goto end;
      if (opcode > 0x2) continue; /* ping, pong: nothing to write */
      ++count;
      if (!batched) {
        struct iovec parts[2] = {{(void*)payload, len}, {"\n", 1}};
        if (writev(STDERR_FILENO, parts, 2) < 0) goto end;
        continue;
      }
      if (outLen + len + 1 > outCap) {
        outCap = outLen + len + 1 + kRead;
        out = realloc(out, outCap);
      }
      memcpy(out + outLen, payload, len);
      out[outLen + len] = '\n';
      outLen += len + 1;
    }
    memmove(in, in + at, have - at);
    have -= at;
    /* Everything this socket read delivered is written before the next. */
    if (outLen > 0) {
      sendAll(STDERR_FILENO, out, outLen);
      outLen = 0;
    }
    size_t room = cap - have < kRead ? cap - have : kRead;
    ssize_t r = read(fd, in + have, room);
    if (r <= 0) break;
    have += (size_t)r;
  }
end:
  if (outLen > 0) sendAll(STDERR_FILENO, out, outLen);
  printf("%ld\n", count);
  return 0;
}
