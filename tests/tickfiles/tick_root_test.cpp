// The way from the backend's root to its tick directory: a wrong root told
// apart from a good one, and where the way ends.
#include "tickfiles/tick_root.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "temp_dir.hpp"

namespace quotecheck {
namespace {

using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

TEST(TickRoot, EachWayThatEndsSaysWhereAndWhy) {
  TempDir dir;
  const fs::path good = dir.path / "good";
  fs::create_directories(good / "data/ticks/XAUUSD");
  const fs::path bare = dir.path / "bare";
  fs::create_directories(bare / "data");
  const fs::path file = dir.path / "file";
  writeFile(file, "not a directory");
  const fs::path fileBelow = dir.path / "file-below";
  fs::create_directories(fileBelow / "data/ticks");
  writeFile(fileBelow / "data/ticks/XAUUSD", "");
  const struct {
    fs::path root;
    TickFileFailure failure;
    TickRootPart part;
    fs::path path;
  } cases[] = {
      {good, TickFileFailure::none, TickRootPart::tickDirectory, good / "data/ticks/XAUUSD"},
      {dir.path / "nowhere", TickFileFailure::missing, TickRootPart::root, dir.path / "nowhere"},
      {file, TickFileFailure::notRegularFile, TickRootPart::root, file},
      {file / "below", TickFileFailure::missing, TickRootPart::root, file / "below"},
      {bare, TickFileFailure::missing, TickRootPart::tickDirectory, bare / "data/ticks/XAUUSD"},
      {fileBelow, TickFileFailure::notRegularFile, TickRootPart::tickDirectory,
       fileBelow / "data/ticks/XAUUSD"},
  };
  for (const auto& c : cases) {
    const TickRootLook look = lookAtTickRoot(c.root.string());
    EXPECT_EQ(look.failure, c.failure) << c.root;
    EXPECT_EQ(look.part, c.part) << c.root;
    EXPECT_EQ(look.path, c.path.string()) << c.root;
  }
}

// How the way looks to a user without rights (root enters anything): the
// failure and the part, as an exit status.
int lookWithoutPermission(const fs::path& root) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 100;
  const TickRootLook look = lookAtTickRoot(root.string());
  return static_cast<int>(look.failure) * 10 + static_cast<int>(look.part);
}

// A root we may not enter, and a tick directory we may not enter below a
// root we may: a permission failure at each, not a missing one.
TEST(TickRoot, ADirectoryWeMayNotEnterIsAPermissionFailure) {
  TempDir dir;
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::others_exec);
  const fs::path closed = dir.path / "closed";
  fs::create_directories(closed / "data/ticks/XAUUSD");
  fs::permissions(closed, fs::perms::owner_all);
  const fs::path closedBelow = dir.path / "closed-below";
  fs::create_directories(closedBelow / "data/ticks/XAUUSD");
  for (const fs::path& p : {closedBelow, closedBelow / "data", closedBelow / "data/ticks"})
    fs::permissions(p, fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(closedBelow / "data/ticks/XAUUSD", fs::perms::owner_all);
  const int permission = static_cast<int>(TickFileFailure::permission) * 10;
  // The root can be looked at but not entered; a root inside it cannot even
  // be looked at.
  EXPECT_EXIT(::_exit(lookWithoutPermission(closed)),
              ::testing::ExitedWithCode(permission + static_cast<int>(TickRootPart::root)), "");
  EXPECT_EXIT(::_exit(lookWithoutPermission(closed / "inner")),
              ::testing::ExitedWithCode(permission + static_cast<int>(TickRootPart::root)), "");
  EXPECT_EXIT(::_exit(lookWithoutPermission(closedBelow)),
              ::testing::ExitedWithCode(permission + static_cast<int>(TickRootPart::tickDirectory)),
              "");
}

}  // namespace
}  // namespace quotecheck
