/*
 * Passes reports to an optional handler and turns one into text, prefixing only warnings.
 */
#include "session/report.h"

void SendReport(const TReportHandler& handler, TSeverity severity, const std::string& text) {
  if (handler) handler({severity, text});
}

std::string ReportLine(const TReport& report) {
  return report.Severity == TSeverity::Warning ? "warning: " + report.Text : report.Text;
}
