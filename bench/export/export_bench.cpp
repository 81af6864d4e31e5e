// Writing a ranking list of 10,000 rows, as the export item does once the rows are read: the
// whole save (temporary file, write, rename) for each format.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "export/save.h"
#include "export/table.h"

namespace quillet {
namespace {

// Builds `count` rows of ten text cells each, with n = i + 1; for i = 0 the row number reads "1",
// the fourth cell "0" and the ninth "5200000001100000".
ExportTable rankingRows(int count) {
    ExportTable table{"超级列表框_排名", ListColumns("超级列表框_排名"), {}};
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        table.rows.push_back({n, "夏季新款连衣裙女 韩版修身显瘦气质长裙 " + n, "1万+",
                              std::to_string(i * 3), "旗舰店" + n, "天猫", "199.00", "159.50",
                              "5200000001" + std::to_string(100000 + i), "浙江 杭州"});
    }
    return table;
}

void saveRows(benchmark::State& state, ExportFormat format) {
    const ExportTable table = rankingRows(static_cast<int>(state.range(0)));
    // One file per process id, with the suffix chosen by the format: ".xlsx" for Xlsx and ".csv"
    // for any other format.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quillet-export-bench-" + std::to_string(getpid()) +
                               (format == ExportFormat::Xlsx ? ".xlsx" : ".csv")))
                                 .string();
    // Every iteration does the whole save to the same path; the first error marks the benchmark
    // skipped and leaves the loop.
    for (auto _ : state) {
        const std::string error = SaveExport(table, {path, format});
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove(path);
    // Items are iterations times rows, so 5 iterations of 10000 rows count 50000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveXlsx(benchmark::State& state) {
    saveRows(state, ExportFormat::Xlsx);
}
void BM_SaveCsv(benchmark::State& state) {
    saveRows(state, ExportFormat::Csv);
}
// Both formats run once each at 10000 rows and report in milliseconds.
BENCHMARK(BM_SaveXlsx)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCsv)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet
