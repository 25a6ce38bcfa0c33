#pragma once
// What the commands tell the user besides the caption: a text and how grave
// it is. The front ends choose where a report goes (the console, the caption,
// the exit status) by its severity, never by its wording.

#include <cstdint>
#include <functional>
#include <string>

enum class TSeverity : uint8_t { Info, Warning, Error };

struct TReport {
  TSeverity Severity;
  std::string Text;
};

using TReportHandler = std::function<void(const TReport&)>;

// Hands the report to the handler; an unset handler drops it.
void SendReport(const TReportHandler& handler, TSeverity severity, const std::string& text);

// The report as one console line: a warning's text after "warning: ", the
// others' as they stand.
std::string ReportLine(const TReport& report);
