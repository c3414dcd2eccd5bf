// bench_report: turns the timed runs into the markdown rows of docs/PERFORMANCE.md. Each row of
// the table it is given names the runs it compares; every figure is a median of a label's timed
// runs (repeat 0, the warm-up, left out) or the largest peak over all of them.
//
//   bench_report <runs> <decoder> <rows> <memory limit KiB>
//     runs     one line per run: "<label> <repeat> <seconds> <peak KiB>"
//     decoder  the micro-benchmark's CSV report (aggregates)
//     rows     one row per line, fields separated by tabs:
//                pair    <what> <label> <baseline label> <baseline name> [<op> <bound>]
//                decoder <what> <benchmark> <copy benchmark>
//                memory  <what> <label>
//                text    <line printed as it is>
// Exits 3, naming them on standard error, when a memory row's peak is above the limit.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Runs {
  std::map<std::string, std::vector<double>> seconds;  // timed runs only
  std::map<std::string, long> peak_kib;                // over every run
};

Runs ReadRuns(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Runs runs;
  std::string label;
  int repeat = 0;
  double seconds = 0;
  long kib = 0;
  while (in >> label >> repeat >> seconds >> kib) {
    if (repeat > 0) runs.seconds[label].push_back(seconds);
    runs.peak_kib[label] = std::max(runs.peak_kib[label], kib);
  }
  return runs;
}

// The benchmarks' median throughputs in bytes per second, by name (CSV column 6).
std::map<std::string, double> ReadDecoder(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::map<std::string, double> throughput;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    constexpr std::string_view kMedian = "_median\"";
    if (fields.size() < 6 || !fields[0].ends_with(kMedian)) continue;
    const std::string name = fields[0].substr(1, fields[0].size() - 1 - kMedian.size());
    throughput[name] = std::stod(fields[5]);
  }
  return throughput;
}

// `value` printed with `decimals` places; every figure is compared as it is printed.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

double Median(const Runs& runs, const std::string& label) {
  const auto found = runs.seconds.find(label);
  if (found == runs.seconds.end() || found->second.empty()) {
    throw std::runtime_error("no timed runs of " + label);
  }
  std::vector<double> values = found->second;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return std::stod(Fixed(n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, 3));
}

std::string Verdict(double value, const std::string& op, double bound) {
  return (op == "<=" ? value <= bound : value >= bound) ? "met" : "MISSED";
}

std::string PairRow(const Runs& runs, const std::vector<std::string>& row) {
  const double time = Median(runs, row.at(2));
  const double base = Median(runs, row.at(3));
  const std::string ratio = Fixed(time / base, 2);
  std::string target;
  std::string verdict;
  if (row.size() >= 7) {
    target = row[5] + " " + row[6];
    verdict = Verdict(std::stod(ratio), row[5], std::stod(row[6]));
  }
  return "| " + row[1] + " | " + Fixed(time, 3) + " s | " + row[4] + " " + Fixed(base, 3) +
         " s | " + ratio + " | " + target + " | " + verdict + " |";
}

std::string DecoderRow(const std::map<std::string, double>& decoder,
                       const std::vector<std::string>& row) {
  const std::string speed = Fixed(decoder.at(row.at(2)) / 1e9, 2);
  const std::string copy = Fixed(decoder.at(row.at(3)) / 1e9, 2);
  const std::string ratio = Fixed(std::stod(speed) / std::stod(copy), 2);
  return "| " + row[1] + " | " + speed + " GB/s | memcpy " + copy + " GB/s | " + ratio +
         " | >= 0.25 | " + Verdict(std::stod(ratio), ">=", 0.25) + " |";
}

std::string MemoryRow(const Runs& runs, const std::vector<std::string>& row, long limit_kib,
                      std::vector<std::string>& misses) {
  const auto found = runs.peak_kib.find(row.at(2));
  const long kib = found == runs.peak_kib.end() ? 0 : found->second;
  const bool met = kib <= limit_kib;
  if (!met) misses.push_back(row[2]);
  return "| " + row[1] + " | " + Fixed(static_cast<double>(kib) / 1024, 1) +
         " MiB | <= " + std::to_string(limit_kib / 1024) + " MiB | " + (met ? "met" : "MISSED") +
         " |";
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream cells(line);
  for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
  return fields;
}

int Report(char** argv) {
  const Runs runs = ReadRuns(argv[1]);
  const std::map<std::string, double> decoder = ReadDecoder(argv[2]);
  std::ifstream rows(argv[3]);
  if (!rows) throw std::runtime_error(std::string("cannot read ") + argv[3]);
  const long limit_kib = std::stol(argv[4]);
  std::vector<std::string> misses;
  for (std::string line; std::getline(rows, line);) {
    const std::vector<std::string> row = SplitTabs(line);
    if (row.empty()) continue;
    const std::string& kind = row[0];
    if (kind == "pair")
      std::cout << PairRow(runs, row) << '\n';
    else if (kind == "decoder")
      std::cout << DecoderRow(decoder, row) << '\n';
    else if (kind == "memory")
      std::cout << MemoryRow(runs, row, limit_kib, misses) << '\n';
    else if (kind == "text")
      std::cout << (row.size() > 1 ? row[1] : "") << '\n';
    else
      throw std::runtime_error("unknown row kind: " + kind);
  }
  for (const std::string& label : misses) std::cerr << label << '\n';
  return misses.empty() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: bench_report <runs> <decoder> <rows> <memory limit KiB>\n";
    return 2;
  }
  try {
    return Report(argv);
  } catch (const std::exception& failure) {
    std::cerr << "bench_report: " << failure.what() << '\n';
    return 1;
  }
}
