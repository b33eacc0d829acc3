#pragma once
// The platform the report benchmarks draw and measure with
// (ReportPageBenchPlatform.cpp), declared apart: its headers and the report
// engine's both name the mouse buttons.
namespace quil::bench {

// The interface's platform, headless, with its bitmaps.
void StartReportPlatform();

}  // namespace quil::bench
