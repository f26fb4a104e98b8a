// The chart beside a finished report, drawn by the report's thread once the
// report is written.
#include "report/drive_report.h"

#include "report/chart_registry.h"

// Beside a report of its own: the same name with .svg; beside a file named for
// it: that name with .svg added. None without a report.
std::string CTestReport::ChartPathToMake() {
    if (!m_chartPathAsked.empty()) return m_chartPathAsked;
    const std::string path = Path();
    if (path.empty()) return "";
    const std::string log = ".log";
    if (m_ownsFile && m_pathAsked.empty() && path.size() > log.size() &&
        path.compare(path.size() - log.size(), log.size(), log) == 0) {
        return path.substr(0, path.size() - log.size()) + ".svg";
    }
    return path + ".svg";
}

void CTestReport::WriteChart(DWORD lastWritesLimitMs) {
    const std::string path = ChartPathToMake();
    if (path.empty()) return;
    m_chart.elapsedSeconds = m_summary.elapsedSeconds;
    m_chart.stalls = m_summary.stalls;
    char made[4096] = "";
    HANDLE chart = KxCreateReportFileA(path.c_str(), nullptr, made, sizeof made);
    if (chart == INVALID_HANDLE_VALUE) return;  // the report itself says all the chart would
    const std::string svg = m_summary.run.isFill ? FillChartSvg(FillChartData()) : ChartSvg(m_chart);
    DWORD written = 0;
    WriteFile(chart, svg.data(), static_cast<DWORD>(svg.size()), &written, nullptr);
    const BOOL stored = KxWaitForFileWrites(chart, lastWritesLimitMs) == ERROR_SUCCESS;
    CloseHandle(chart);
    if (!stored) return;
    RememberChart(Path(), made);
}

// A fill's chart: the sweep chart's words, over the fill's speeds and ranges.
CFillChartData CTestReport::FillChartData() const {
    CFillChartData data;
    static_cast<CChartedTest&>(data) = m_chart;
    data.startTick = m_startTick;
    data.fill = m_summary.run.fill;
    return data;
}

std::string CTestReport::ChartOf(const std::string& reportPath) { return ChartOfReport(reportPath); }
