// vexa_numpy_check <kind> <in> <out> [args]: runs one operation on raw float64 samples and writes the
// raw result, so that numpy_results.py can hold it against numpy's.
//   fft   in: n complex pairs      out: n complex pairs
//   rfft  in: n reals              out: n/2+1 complex pairs
//   hist  in: n reals, args nbins min max   out: nbins counts
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "arrays/arrays.h"
#include "fft.h"

using namespace sondrix::arrays;

namespace {

std::vector<double> readAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> out(bytes.size() / sizeof(double));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(double));
    return out;
}

void writeAll(const char* path, const double* data, std::size_t n)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n * sizeof(double)));
}

NdArray fromSamples(const std::vector<double>& x)
{
    NdArray a = NdArray::fromShape({static_cast<int64_t>(x.size())});
    std::copy(x.begin(), x.end(), std::get<double*>(a.getDataPointer()));
    return a;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: vexa_numpy_check fft|rfft|hist <in> <out> [nbins min max]\n";
        return 2;
    }
    const std::string kind = argv[1];
    const std::vector<double> x = readAll(argv[2]);
    try {
        if (kind == "fft") {
            std::vector<std::complex<double>> z(x.size() / 2);
            for (std::size_t k = 0; k < z.size(); ++k) {
                z[k] = {x[2 * k], x[2 * k + 1]};
            }
            vexa::fft::forward(z.data(), z.size());
            writeAll(argv[3], reinterpret_cast<const double*>(z.data()), 2 * z.size());
        } else if (kind == "rfft") {
            NdArray f = rfft(fromSamples(x));
            const auto* data = reinterpret_cast<const double*>(std::get<std::complex<double>*>(f.getDataPointer()));
            writeAll(argv[3], data, 2 * static_cast<std::size_t>(f.size()));
        } else if (kind == "hist" && argc == 7) {
            Histogram h = histogramLinBin(fromSamples(x), std::atoi(argv[4]), std::atof(argv[5]), std::atof(argv[6]));
            const std::vector<double> counts = h.counts.asTypedList();
            writeAll(argv[3], counts.data(), counts.size());
        } else {
            std::cerr << "unknown operation " << kind << "\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
