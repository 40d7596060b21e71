// Reading config.ini as the program does (strict UTF-8, then the dialect) at
// 1, 4 and 20 MB, beside the least any reader does with the same bytes:
// decoding them and splitting them into lines. Printed as ratios at the end.
#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

#include "core/ini.h"

namespace {
const int kMegabytes[] = {1, 4, 20};

// A valid file of about `megabytes` MB: one section of distinct keys with a
// comment and a continuation line now and then.
QByteArray configFile(int megabytes) {
    QByteArray text = "[Main]\nLanguage = English\n";
    const qsizetype size = qsizetype(megabytes) * 1024 * 1024;
    for (int i = 0; text.size() < size; ++i) {
        text += "Key" + QByteArray::number(i) + " = value number " + QByteArray::number(i) + "\n";
        if (i % 100 == 0) text += "; a comment\n  continued\n";
    }
    return text;
}

void readConfig(benchmark::State& state, int megabytes) {
    const QByteArray bytes = configFile(megabytes);
    for (auto _ : state) benchmark::DoNotOptimize(IniDocument::parseUtf8(bytes));
}

void decodeAndSplit(benchmark::State& state, int megabytes) {
    static const QRegularExpression terminators(QStringLiteral("\r\n|\r|\n"));
    const QByteArray bytes = configFile(megabytes);
    for (auto _ : state) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        benchmark::DoNotOptimize(text.split(terminators));
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                _ms[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void printRatios() const {
        std::printf("\n%-8s %14s %14s %7s\n", "size", "config.ini ms", "anchor ms", "ratio");
        for (int mb : kMegabytes) {
            const std::string n = "/" + std::to_string(mb) + "MB";
            const auto ours = _ms.find("read_config_ini" + n);
            const auto anchor = _ms.find("anchor_decode_split" + n);
            if (ours == _ms.end() || anchor == _ms.end()) continue;
            std::printf("%-8s %14.1f %14.1f %7.2f\n", n.c_str() + 1, ours->second, anchor->second,
                        ours->second / anchor->second);
        }
    }

private:
    std::map<std::string, double> _ms;
};
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int mb : kMegabytes) {
        const std::string n = "/" + std::to_string(mb) + "MB";
        benchmark::RegisterBenchmark(("read_config_ini" + n).c_str(), readConfig, mb)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("anchor_decode_split" + n).c_str(), decodeAndSplit, mb)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
