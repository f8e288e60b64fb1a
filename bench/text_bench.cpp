// Text building: raw-text appends to one string, REPLACETEXT, and INI
// loading, each at two sizes ten (or two) times apart so that the ratio of
// the times shows how the work grows. std::string doing the same appends and
// a one-pass replace runs beside them as the peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/ini_table.h"
#include "runtime/list_commands.h"
#include "runtime/runtime_string.h"

namespace {
// Appended as a raw text: its length is measured on every append, as any raw
// text's is.
const char* volatile appendedPiece = "word ";

void AppendRawText(benchmark::State& state) {
    for (auto _ : state) {
        RuntimeString s;
        for (int64_t i = 0; i < state.range(0); ++i) s.Append(appendedPiece);
        benchmark::DoNotOptimize(s.data);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AppendRawText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void StdStringAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int64_t i = 0; i < state.range(0); ++i) s.append(appendedPiece);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StdStringAppend)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// "ab," once per match: every comma becomes " ; ", so the text grows.
std::string ReplaceSource(int64_t matches) {
    std::string text;
    for (int64_t i = 0; i < matches; ++i) text += "ab,";
    return text;
}

void ReplaceText(benchmark::State& state) {
    RuntimeString text(ReplaceSource(state.range(0)).c_str());
    RuntimeString find(",");
    RuntimeString replacement(" ; ");
    for (auto _ : state) {
        RuntimeString result = REPLACETEXT(text, find, replacement);
        benchmark::DoNotOptimize(result.data);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReplaceText)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

void StdStringReplace(benchmark::State& state) {
    const std::string text = ReplaceSource(state.range(0));
    const std::string find = ",";
    const std::string replacement = " ; ";
    for (auto _ : state) {
        std::string result;
        size_t from = 0;
        for (size_t at; (at = text.find(find, from)) != std::string::npos;
             from = at + find.size()) {
            result.append(text, from, at - from);
            result += replacement;
        }
        result.append(text, from, std::string::npos);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StdStringReplace)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

// An INI file of the given number of keys in sections of keysPerSection, in
// a folder of its own that is removed again.
class IniFile {
  public:
    IniFile(int64_t keys, int64_t keysPerSection) {
        char pattern[] = "/tmp/text_bench.XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        folder = pattern;
        path = folder + "/table.ini";
        std::string text;
        for (int64_t k = 0; k < keys; ++k) {
            if (k % keysPerSection == 0) text += "[Section" + std::to_string(k) + "]\r\n";
            text += "key" + std::to_string(k) + " = value " + std::to_string(k * 7) + "\r\n";
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size())
            std::abort();
        std::fclose(file);
    }
    ~IniFile() {
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    std::string path;

  private:
    std::string folder;
};

// range(0) keys, range(1) keys per section.
void LoadIniTable(benchmark::State& state) {
    IniFile file(state.range(0), state.range(1));
    RuntimeString name(file.path.c_str());
    for (auto _ : state) {
        IniTable table;
        table.Load(name);
        benchmark::DoNotOptimize(table.sections.items);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LoadIniTable)
    ->ArgNames({"keys", "perSection"})
    ->Args({10000, 10000})
    ->Args({100000, 100000})
    ->Args({10000, 10})
    ->Args({100000, 10})
    ->Unit(benchmark::kMillisecond);
}  // namespace
