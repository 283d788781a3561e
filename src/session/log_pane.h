#pragma once
// The run's log: the text the program appends as it works, kept with its colours, which the main
// window shows in its log pane and keeps scrolled to its end.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/vb/color.h"

namespace fw {

// Coloured appends are kept as runs so that a view can show them; plain appends use the pane's colour.
struct LogPane {
  struct ColourRun {
    std::size_t start;  // byte offset into Text
    vb::Color color;
  };
  std::string Text;
  std::vector<ColourRun> Runs;  // each run lasts until the next; kPaneColor goes back to plain
  static constexpr vb::Color kPaneColor = -1;

  void append(const std::string& text) {
    plain();
    Text += text;
  }
  void append(const std::string& text, vb::Color color) {
    Runs.push_back({Text.size(), color});
    Text += text;
  }
  // A line of its own: after text that ends without a line break ("F I N I S H E D" at a run's
  // end) it starts on a new line.
  void appendLine(const std::string& text) {
    plain();
    if (!Text.empty() && Text.back() != '\n') Text += "\r\n";
    Text += text + "\r\n";
  }
  // A stretch of text already in the pane shown in another colour (the run's error lines in red).
  struct ColourMark {
    std::size_t start;
    std::size_t length;
    vb::Color color;
  };
  std::vector<ColourMark> Marks;
  void colourRange(std::size_t start, std::size_t length, vb::Color color) {
    Marks.push_back({start, length, color});
  }

  void clear() {
    Text.clear();
    Runs.clear();
    Marks.clear();
  }
  // Drops what was appended after the first `size` bytes (a write that runs again from its start
  // says its lines once).
  void truncate(std::size_t size) {
    if (size >= Text.size()) return;
    Text.resize(size);
    while (!Runs.empty() && Runs.back().start >= size) Runs.pop_back();
    while (!Marks.empty() && Marks.back().start >= size) Marks.pop_back();
  }

 private:
  void plain() {
    if (!Runs.empty() && Runs.back().color != kPaneColor) Runs.push_back({Text.size(), kPaneColor});
  }
};

}  // namespace fw
