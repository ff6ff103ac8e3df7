// Reading a 4000 x 4000 double dataset whole, a strided hyperslab of it, and the same values chunked and
// deflated, smooth (they inflate fast) and with noise in their low bits (as measurements are). bench/peers.py holds the
// same reads through h5py (scripts/bench). The files are those of SONDRIX_BENCH_HDF5_FILE when set (the comparison
// script writes it), else a file this program writes into a temporary folder of its own first.
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <hdf5.h>

#include "hdf5/h5_file.h"

using namespace sondrix;

namespace {

constexpr hsize_t n = 4000;

void writeBenchFile(const std::string& path)
{
    std::vector<double> values(n * n);
    for (hsize_t i = 0; i < n; ++i) {
        for (hsize_t j = 0; j < n; ++j) {
            values[i * n + j] = std::sin(0.001 * static_cast<double>(i)) * std::cos(0.002 * static_cast<double>(j));
        }
    }
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t dims[2] = {n, n};
    const hid_t space = H5Screate_simple(2, dims, nullptr);
    const hid_t whole = H5Dcreate2(file, "whole", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(whole, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    const hsize_t chunk[2] = {500, 500};
    H5Pset_chunk(dcpl, 2, chunk);
    H5Pset_deflate(dcpl, 1);
    const hid_t packed = H5Dcreate2(file, "packed", H5T_IEEE_F64LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    H5Dwrite(packed, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    std::mt19937_64 rng(5);
    std::normal_distribution<double> noise(0.0, 1e-3);
    for (double& v : values) {
        v += noise(rng);
    }
    const hid_t noisy = H5Dcreate2(file, "packed_noisy", H5T_IEEE_F64LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    H5Dwrite(noisy, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Dclose(noisy);
    H5Dclose(packed);
    H5Pclose(dcpl);
    H5Dclose(whole);
    H5Sclose(space);
    H5Fclose(file);
}

QString benchFile()
{
    static const QString path = [] {
        if (const char* given = std::getenv("SONDRIX_BENCH_HDF5_FILE")) {
            return QString::fromLocal8Bit(given);
        }
        // Removed with the folder at exit: a benchmark leaves nothing behind.
        static QTemporaryDir dir;
        const QString own = dir.filePath(QStringLiteral("bench.h5"));
        writeBenchFile(own.toStdString());
        return own;
    }();
    return path;
}

void readBench(benchmark::State& state, const char* dataset, const arrays::Index& index)
{
    auto file = hdf5::H5File::open(benchFile());
    auto data = file->openDataset(QString::fromLatin1(dataset));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        arrays::NdArray a = data->getSlices(index);
        bytes += a.size() * 8;
        benchmark::DoNotOptimize(a.handle());
    }
    state.SetBytesProcessed(bytes);
    file->close();
}

void BM_ReadWhole(benchmark::State& state)
{
    readBench(state, "/whole", arrays::Index(arrays::IndexList{}));
}

void BM_ReadStrided(benchmark::State& state)
{
    // Every 4th row and column: 1000 x 1000 elements.
    readBench(state, "/whole",
              arrays::Index(arrays::IndexList{arrays::Slice(0, std::nullopt, 4), arrays::Slice(0, std::nullopt, 4)}));
}

void BM_ReadChunkedCompressed(benchmark::State& state)
{
    readBench(state, "/packed", arrays::Index(arrays::IndexList{}));
}

void BM_ReadChunkedCompressedNoisy(benchmark::State& state)
{
    readBench(state, "/packed_noisy", arrays::Index(arrays::IndexList{}));
}

}  // namespace

BENCHMARK(BM_ReadWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStrided)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadChunkedCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadChunkedCompressedNoisy)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
