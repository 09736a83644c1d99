#include "text/progress_line.h"

#include <cstdio>
#include <vector>

#include "text/display_width.h"

namespace vask::text {
namespace {

constexpr std::size_t kDefaultColumns = 80;

std::string human_bytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (bytes >= 1024.0 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024.0;
    ++unit;
  }
  char buffer[32];
  if (unit == 0) {
    std::snprintf(buffer, sizeof buffer, "%.0f %s", bytes, kUnits[unit]);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f %s", bytes, kUnits[unit]);
  }
  return buffer;
}

std::string clock_text(std::uint64_t seconds) {
  char buffer[32];
  if (seconds >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(buffer, sizeof buffer, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return buffer;
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool enabled, platform::Clock& clock,
                           std::function<std::size_t()> columns)
    : err_(err), enabled_(enabled), clock_(clock), columns_(std::move(columns)) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::start(std::string label, std::optional<std::uint64_t> total) {
  if (!enabled_) return;
  clear();
  label_ = std::move(label);
  total_ = total;
  started_ = clock_.now();
  // The first drawing waits one interval, so quick transfers never flicker.
  last_draw_ = started_;
}

void ProgressLine::maybe_redraw(std::uint64_t bytes) {
  const auto now = clock_.now();
  if (now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  std::size_t columns = columns_ ? columns_() : 0;
  if (columns == 0) columns = kDefaultColumns;
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - started_);
  // The line is written from its first column, everything after it is
  // erased, and the cursor is left back at the first column. A terminal
  // that is made narrower reflows the old line into several rows; the
  // cursor stays with the first of them, so erasing to the end of the screen
  // on the next drawing removes all of them. (Erasing only to the end of
  // the row, with the cursor after the text, leaves the earlier rows of a
  // reflowed line behind.) One write per drawing, so no half-drawn line is
  // ever seen.
  std::string drawing = "\r";
  drawing += format(label_, bytes, total_, elapsed, columns);
  drawing += "\x1b[J\r";
  err_ << drawing;
  err_.flush();
  shown_ = true;
}

void ProgressLine::clear() {
  if (!shown_) return;
  // Erases from the second column to the end of the screen (the rows of a
  // line reflowed since the last drawing included), then the first column's
  // row. Erasing to the end of the screen from the very first column of the
  // screen would make tmux keep the old screen in its history as if it had
  // been cleared, and the line would be left there.
  err_ << "\r\x1b[C\x1b[J\r\x1b[K";
  err_.flush();
  shown_ = false;
}

std::string ProgressLine::format(const std::string& label, std::uint64_t bytes,
                                 std::optional<std::uint64_t> total, std::chrono::microseconds elapsed,
                                 std::size_t columns) {
  const double seconds = static_cast<double>(elapsed.count()) / 1e6;
  const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
  std::vector<std::string> fields{human_bytes(static_cast<double>(bytes))};
  if (total) {
    fields[0] += " / " + human_bytes(static_cast<double>(*total));
    const unsigned percent =
        *total == 0 ? 100u : static_cast<unsigned>(static_cast<double>(bytes) * 100.0 / static_cast<double>(*total));
    fields[0] += " (" + std::to_string(percent > 100 ? 100 : percent) + "%)";
  }
  fields.push_back(human_bytes(rate) + "/s");
  if (total && rate > 0 && *total > bytes) {
    const auto left = static_cast<std::uint64_t>(static_cast<double>(*total - bytes) / rate + 0.5);
    fields.push_back("残り " + clock_text(left));
  }

  // One column stays free so the cursor never wraps to the next row. On a
  // narrow terminal whole figures are dropped from the end (time left, then
  // rate) rather than cut in the middle of a number.
  const std::size_t room = columns > 1 ? columns - 1 : 1;
  std::string figures;
  for (;;) {
    figures.clear();
    for (const auto& field : fields) figures += (figures.empty() ? "" : "  ") + field;
    if (fields.size() == 1 || display_width(figures) <= room) break;
    fields.pop_back();
  }
  const std::size_t figures_width = display_width(figures);
  if (figures_width + 2 >= room) return std::string(fit_to_width(figures, room));
  const std::size_t label_room = room - figures_width - 2;
  std::string shown_label;
  if (display_width(label) <= label_room) {
    shown_label = label;
  } else if (label_room >= 8) {
    // A cut label keeps at least a few characters, or it is left out.
    // ASCII dots: an ellipsis character is one column on some terminals and two on others.
    shown_label = std::string(fit_to_width(label, label_room - 3)) + "...";
  }
  if (shown_label.empty()) return figures;
  return shown_label + "  " + figures;
}

}  // namespace vask::text
