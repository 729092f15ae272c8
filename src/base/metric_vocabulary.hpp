// Every metric family the programs write, each with its one name, type and
// help: check_quotecheck's text file and quotecheck_exporter's /metrics take
// their families from here, so a fact both give reads the same in both.
#pragma once

#include <string_view>

namespace quotecheck {

struct MetricFamily {
  std::string_view name;
  std::string_view type;  // "counter", "gauge" or "histogram"
  std::string_view help;
};

namespace metric {

// Both programs.
inline constexpr MetricFamily kBuildInfo{"quotecheck_build_info", "gauge",
                                         "The program and its version, as labels; always 1."};
inline constexpr MetricFamily kXauusdTicks{
    "quotecheck_xauusd_ticks_total", "counter",
    "XAUUSD ticks read from the feed (check_quotecheck: during its window)."};
inline constexpr MetricFamily kFeedMessages{
    "quotecheck_feed_messages_total", "counter",
    "Data messages read from the feed, any symbol (check_quotecheck: during its window)."};
inline constexpr MetricFamily kLastTickStamp{
    "quotecheck_xauusd_last_tick_timestamp_seconds", "gauge",
    "The latest XAUUSD tick's own timestamp, in seconds since the epoch; absent without a tick."};
inline constexpr MetricFamily kTickFileTicks{
    "quotecheck_tick_file_ticks", "gauge",
    "XAUUSD ticks in today's tick file at the latest look (--tick-root; check_quotecheck: "
    "absent when it did not read the file: ticks on the feed, or no file)."};
inline constexpr MetricFamily kTickFileLastTickStamp{
    "quotecheck_tick_file_last_tick_timestamp_seconds", "gauge",
    "Timestamp of the last tick in today's tick file, in seconds since the epoch; absent "
    "without one."};
inline constexpr MetricFamily kMarketOpen{
    "quotecheck_market_open", "gauge", "Whether the market schedule says open (1) or closed (0)."};
inline constexpr MetricFamily kMarketQuotesExpected{
    "quotecheck_market_quotes_expected", "gauge",
    "Whether quotes are expected (1): the market open and past the grace after the open; "
    "silence alerts count only then."};
inline constexpr MetricFamily kMarketNextChange{
    "quotecheck_market_next_change_timestamp_seconds", "gauge",
    "When the market next opens (while closed) or closes (while open), in seconds since the "
    "epoch; absent with --market-hours always."};

// check_quotecheck's text file.
inline constexpr MetricFamily kUp{"quotecheck_up", "gauge",
                                  "Whether the backend answered its health check (1) or not (0)."};
inline constexpr MetricFamily kSuccess{"quotecheck_success", "gauge",
                                       "Whether the check's status was OK (1) or not (0)."};
inline constexpr MetricFamily kState{
    "quotecheck_state", "gauge",
    "The check's status, one series at 1: state=\"ok\", \"warning\", \"critical\" or "
    "\"unknown\". Alert on this rather than on quotecheck_status."};
inline constexpr MetricFamily kStatus{
    "quotecheck_status", "gauge",
    "The check's exit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (not an order of "
    "severity; see quotecheck_state)."};
inline constexpr MetricFamily kWindow{
    "quotecheck_window_seconds", "gauge",
    "How long the feed was really watched; 0 when it never opened."};
inline constexpr MetricFamily kLastTickAge{
    "quotecheck_last_tick_age_seconds", "gauge",
    "Age of the latest XAUUSD tick at the end of the window, negative when it is dated after "
    "the local clock; absent without a tick."};
inline constexpr MetricFamily kMaxTickGap{
    "quotecheck_max_tick_gap_seconds", "gauge",
    "Longest gap between two XAUUSD ticks in the window; absent below two ticks."};
inline constexpr MetricFamily kStageDuration{
    "quotecheck_stage_duration_seconds", "gauge",
    "How long each stage took; absent for a stage that did not run or finish."};
inline constexpr MetricFamily kStageOk{
    "quotecheck_stage_ok", "gauge",
    "Whether each stage succeeded (1) or not (0); the login succeeds when it gives a token."};
inline constexpr MetricFamily kRunDuration{"quotecheck_run_duration_seconds", "gauge",
                                           "How long the whole check took."};
inline constexpr MetricFamily kLastRun{"quotecheck_last_run_timestamp_seconds", "gauge",
                                       "When the check finished, in seconds since the epoch."};
inline constexpr MetricFamily kLastSuccess{
    "quotecheck_last_success_timestamp_seconds", "gauge",
    "When the check last finished with OK, in seconds since the epoch; carried over from the "
    "previous file's series of the same labels by a run that did not succeed, absent before "
    "the first."};

// quotecheck_exporter's /metrics.
inline constexpr MetricFamily kFeedUp{
    "quotecheck_feed_up", "gauge",
    "Whether the quote feed is open and answering (1) or not (0): a ping without an answer, or "
    "nothing received for the idle limit, ends it."};
inline constexpr MetricFamily kFeedAttempts{
    "quotecheck_feed_connection_attempts_total", "counter",
    "Passes through health check, login and feed opening, by how they ended."};
inline constexpr MetricFamily kFeedDisconnects{
    "quotecheck_feed_disconnects_total", "counter",
    "Ends of an open feed, by reason; a close frame with its status code (0: none)."};
inline constexpr MetricFamily kFeedRetryWait{
    "quotecheck_feed_retry_wait_seconds", "gauge",
    "The wait before the next connection attempt; 0 while the feed is up."};
inline constexpr MetricFamily kFeedUndecodable{
    "quotecheck_feed_undecodable_messages_total", "counter",
    "Feed messages that did not decode as a tick (passed over; the feed stays open)."};
inline constexpr MetricFamily kCrossedQuotes{"quotecheck_xauusd_crossed_quotes_total", "counter",
                                             "XAUUSD ticks whose ask was below the bid."};
inline constexpr MetricFamily kNonpositivePrices{
    "quotecheck_xauusd_nonpositive_prices_total", "counter",
    "XAUUSD ticks with a bid or ask of zero or below."};
inline constexpr MetricFamily kImplausibleStamps{
    "quotecheck_xauusd_implausible_stamps_total", "counter",
    "XAUUSD ticks whose timestamp is not plausible seconds: kind=\"milliseconds\" or \"ahead\" "
    "(more than 5 s after the local clock). Not in the delay histogram."};
inline constexpr MetricFamily kTickDelay{
    "quotecheck_xauusd_tick_delay_seconds", "histogram",
    "From an XAUUSD tick's own timestamp (whole seconds) to its receipt; plausible stamps only."};
inline constexpr MetricFamily kTickGap{"quotecheck_xauusd_tick_gap_seconds", "histogram",
                                       "Time between two consecutive XAUUSD ticks as received."};
inline constexpr MetricFamily kLastTickReceived{
    "quotecheck_xauusd_last_tick_received_timestamp_seconds", "gauge",
    "When the latest XAUUSD tick was received, in seconds since the epoch; the exporter's start "
    "until the first."};
inline constexpr MetricFamily kTickSkew{
    "quotecheck_xauusd_tick_skew_seconds", "gauge",
    "The latest XAUUSD tick's timestamp minus its receipt time (positive: dated ahead)."};
inline constexpr MetricFamily kBid{"quotecheck_xauusd_bid_usd", "gauge",
                                   "The latest XAUUSD bid, in US dollars per troy ounce."};
inline constexpr MetricFamily kAsk{"quotecheck_xauusd_ask_usd", "gauge",
                                   "The latest XAUUSD ask, in US dollars per troy ounce."};
inline constexpr MetricFamily kSpread{
    "quotecheck_xauusd_spread_usd", "gauge",
    "The latest XAUUSD spread as the backend sent it, in US dollars per troy ounce."};
inline constexpr MetricFamily kTickFileReadable{
    "quotecheck_tick_file_readable", "gauge",
    "Whether today's tick file could be read at the latest look (1) or not (0)."};
inline constexpr MetricFamily kTickFileErrorInfo{
    "quotecheck_tick_file_error_info", "gauge",
    "1 while today's tick file cannot be read, labelled with why: error=\"missing\", "
    "\"permission\", \"not_a_file\" or \"other\"; no sample while it can."};
inline constexpr MetricFamily kTickFileSize{"quotecheck_tick_file_size_bytes", "gauge",
                                            "Size of today's tick file at the latest look."};
inline constexpr MetricFamily kTickFileLastRead{
    "quotecheck_tick_file_last_read_timestamp_seconds", "gauge",
    "When today's tick file was last looked at, in seconds since the epoch."};
inline constexpr MetricFamily kBackendInfo{
    "quotecheck_backend_info", "gauge",
    "The backend this exporter watches, as backend=\"host:port\"; always 1."};
inline constexpr MetricFamily kFeedLastEndInfo{
    "quotecheck_feed_last_end_info", "gauge",
    "How the latest feed session or connection attempt ended, one series at 1: reason (the feed's "
    "end or the attempt's outcome), code (the close code, 0: none) and words (our own sentence for "
    "the reason); absent before the first end."};
inline constexpr MetricFamily kMarketOpenSeconds{
    "quotecheck_market_open_seconds_total", "counter",
    "Seconds the market schedule expected quotes (open, past the grace after the open) since the "
    "exporter started; a closed market adds nothing."};
inline constexpr MetricFamily kGoodQuoteSeconds{
    "quotecheck_xauusd_good_quote_seconds_total", "counter",
    "Of quotecheck_market_open_seconds_total, the seconds with a good XAUUSD quote: received at "
    "most 5 s before, not crossed, prices above zero, not frozen, not a jump judged an outlier "
    "(the seconds of a jump awaiting its judgement count once it is a level shift)."};

// The quote judge's findings.
inline constexpr MetricFamily kLastPriceChange{
    "quotecheck_xauusd_last_price_change_timestamp_seconds", "gauge",
    "Receipt time of the latest XAUUSD tick whose bid or ask differed from the tick before it (the "
    "first tick counts), in seconds since the epoch; absent without a tick."};
inline constexpr MetricFamily kPriceUnchanged{
    "quotecheck_xauusd_price_unchanged_seconds", "gauge",
    "The latest XAUUSD tick's receipt minus the last price change: how long bid and ask have "
    "stood still while ticks kept arriving; absent without a tick."};
inline constexpr MetricFamily kSpreadRatio{
    "quotecheck_xauusd_spread_ratio", "gauge",
    "The latest XAUUSD spread over the reference spread; absent until the reference exists, and "
    "after a crossed or non-positive quote."};
inline constexpr MetricFamily kReferenceSpread{
    "quotecheck_xauusd_reference_spread_usd", "gauge",
    "The reference the spread is judged against: the median of per-minute samples of the spread "
    "over the last 1440 minutes with ticks, a lasting blowout kept out; absent without a sound "
    "tick."};
inline constexpr MetricFamily kSpreadBlowoutTicks{
    "quotecheck_xauusd_spread_blowout_ticks_total", "counter",
    "XAUUSD ticks whose spread was at or above the blowout ratio (--spread-ratio) times the "
    "reference."};
inline constexpr MetricFamily kPriceJumps{
    "quotecheck_xauusd_price_jumps_total", "counter",
    "XAUUSD mid-quote jumps beyond --spike-mads median absolute deviations, once judged: "
    "outcome=\"outlier\" (the ticks came back near the old level: a fault) or \"level_shift\" "
    "(they stayed: no fault)."};
inline constexpr MetricFamily kPriceJumpPending{
    "quotecheck_xauusd_price_jump_pending", "gauge",
    "1 while a suspect XAUUSD jump awaits its judgement, else 0."};
inline constexpr MetricFamily kOutOfOrderTicks{
    "quotecheck_xauusd_out_of_order_ticks_total", "counter",
    "XAUUSD ticks stamped earlier than the tick before (kind=\"earlier_stamp\"), or the same "
    "stamp, bid, ask and provider as the tick before (kind=\"duplicate\")."};
// The process, named and described as Prometheus client libraries do.
inline constexpr MetricFamily kProcessCpu{"process_cpu_seconds_total", "counter",
                                          "Total user and system CPU time spent in seconds."};
inline constexpr MetricFamily kProcessResident{"process_resident_memory_bytes", "gauge",
                                               "Resident memory size in bytes."};
inline constexpr MetricFamily kProcessVirtual{"process_virtual_memory_bytes", "gauge",
                                              "Virtual memory size in bytes."};
inline constexpr MetricFamily kProcessOpenFds{"process_open_fds", "gauge",
                                              "Number of open file descriptors."};
inline constexpr MetricFamily kProcessMaxFds{"process_max_fds", "gauge",
                                             "Maximum number of open file descriptors."};
inline constexpr MetricFamily kProcessStart{
    "process_start_time_seconds", "gauge",
    "Start time of the process since unix epoch in seconds."};

}  // namespace metric

// The whole vocabulary, for looking a family up by its name.
inline constexpr MetricFamily kMetricVocabulary[] = {
    metric::kBuildInfo,
    metric::kXauusdTicks,
    metric::kFeedMessages,
    metric::kLastTickStamp,
    metric::kTickFileTicks,
    metric::kTickFileLastTickStamp,
    metric::kMarketOpen,
    metric::kMarketQuotesExpected,
    metric::kMarketNextChange,
    metric::kUp,
    metric::kSuccess,
    metric::kState,
    metric::kStatus,
    metric::kWindow,
    metric::kLastTickAge,
    metric::kMaxTickGap,
    metric::kStageDuration,
    metric::kStageOk,
    metric::kRunDuration,
    metric::kLastRun,
    metric::kLastSuccess,
    metric::kFeedUp,
    metric::kFeedAttempts,
    metric::kFeedDisconnects,
    metric::kFeedRetryWait,
    metric::kFeedUndecodable,
    metric::kCrossedQuotes,
    metric::kNonpositivePrices,
    metric::kImplausibleStamps,
    metric::kTickDelay,
    metric::kTickGap,
    metric::kLastTickReceived,
    metric::kTickSkew,
    metric::kBid,
    metric::kAsk,
    metric::kSpread,
    metric::kTickFileReadable,
    metric::kTickFileErrorInfo,
    metric::kTickFileSize,
    metric::kTickFileLastRead,
    metric::kBackendInfo,
    metric::kFeedLastEndInfo,
    metric::kMarketOpenSeconds,
    metric::kGoodQuoteSeconds,
    metric::kLastPriceChange,
    metric::kPriceUnchanged,
    metric::kSpreadRatio,
    metric::kReferenceSpread,
    metric::kSpreadBlowoutTicks,
    metric::kPriceJumps,
    metric::kPriceJumpPending,
    metric::kOutOfOrderTicks,
    metric::kProcessCpu,
    metric::kProcessResident,
    metric::kProcessVirtual,
    metric::kProcessOpenFds,
    metric::kProcessMaxFds,
    metric::kProcessStart,
};

}  // namespace quotecheck
