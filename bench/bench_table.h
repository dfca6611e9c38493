#pragma once

// The rows every benchmark prints, in the one layout `make bench` gathers into its table:
//   figure | this program | peer or baseline measured in the same run | ratio | goal | holds
// A row's last word is "yes", "NO" or "info" (a figure without a goal of its own).
#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace bench {

[[nodiscard]] inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

[[nodiscard]] inline double maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

inline void printHeader() {
    std::printf("%-44s %12s %26s %8s %14s %5s\n", "figure", "this program", "peer / baseline",
                "ratio", "goal", "holds");
}

// `goal` absent: an informative row. `peerName` says what the peer is, in a few words.
inline void printRow(const QByteArray& figure, double ours, std::optional<double> peer,
                     const QByteArray& unit, std::optional<double> goal,
                     const QByteArray& peerName = {}) {
    const auto number = [](double v) { return QByteArray::number(v, 'f', v < 10 ? 2 : 1); };
    QByteArray peerText = "-";
    if (peer) {
        peerText = number(*peer) + ' ' + unit;
        if (!peerName.isEmpty()) peerText += ' ' + peerName;
    }
    const QByteArray ratio =
        peer && *peer > 0 ? QByteArray::number(ours / *peer, 'f', 2) : QByteArray("-");
    const QByteArray goalText = goal ? "<= " + number(*goal) + ' ' + unit : QByteArray("-");
    const char* holds = !goal ? "info" : ours <= *goal ? "yes" : "NO";
    std::printf("%-44s %12s %26s %8s %14s %5s\n", figure.constData(),
                QByteArray(number(ours) + ' ' + unit).constData(), peerText.constData(),
                ratio.constData(), goalText.constData(), holds);
    std::fflush(stdout);
}

// The medians of repeated runs; a figure no run produced is printed as not measured.
inline void printMedians(const QByteArray& figure, const std::vector<double>& ours,
                         const std::vector<double>& peer, const QByteArray& unit,
                         std::optional<double> goal, const QByteArray& peerName = {}) {
    if (ours.empty()) {
        std::printf("%-44s %12s %26s %8s %14s %5s\n", figure.constData(), "not measured", "-", "-",
                    "-", "NO");
        return;
    }
    printRow(figure, median(ours),
             peer.empty() ? std::nullopt : std::optional<double>(median(peer)), unit, goal,
             peerName);
}

// Peak resident set (VmHWM) of a running process, in MB; 0 when it cannot be read.
[[nodiscard]] inline double peakMemoryMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

}  // namespace bench
