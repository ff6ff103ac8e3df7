// Reading and writing a page of dataset records, the largest body the browser polls for.
#include <benchmark/benchmark.h>

#include <string>

#include "rest/model/all_models.h"
#include "rest/serializer_registry.h"

using namespace sondrix::rest;

namespace {

// The datasets differ only in their uuid and the files are copies of one record, so the two counts
// alone set the amount of work. A count of 0 gives an empty array.
std::string datasetPage(int datasets, int files)
{
    // The quotes are part of t, so it can follow a colon as a complete JSON string.
    const std::string t = R"("2021-03-04T08:30:00.123Z")";
    std::string file =
        R"({"name":"a.h5","uuid":"f1","filename":"a.h5","immutable":true,"file_generator":"gen",)"
        R"("version_id":3,"creator":"ada","collected":)" +
        t + R"(,"size":1024,"type":"HDF5_NETCDF","ranking":0,"created":)" + t + R"(,"modified":)" + t +
        R"(,"md5_checksum":"abc","etag":"e","status":"secured","S3_link":"https://s3/x","S3_validity":1.5})";
    std::string scope = R"({"name":"scope","uuid":"u1","description":"d","archived":false,"created":)" + t +
                        R"(,"modified":)" + t + "}";
    std::string out = "[";
    for (int i = 0; i < datasets; ++i) {
        out += (i ? "," : "");
        out += R"({"uuid":"d)" + std::to_string(i) + R"(","collected":)" + t +
               R"(,"name":"n","creator":"ada","keywords":["a","b"],"ranking":0,"created":)" + t + R"(,"modified":)" +
               t + R"(,"scope":)" + scope + R"(,"attributes":{"sample":"x","temperature":"4K"},"files":[)";
        for (int f = 0; f < files; ++f) {
            out += (f ? "," : "") + file;
        }
        out += "]}";
    }
    return out + "]";
}

void BM_ReadDatasetPage(benchmark::State& state)
{
    // Parsing the text stays outside the loop; only the step from Json to typed records is timed.
    // Arguments 1 and 10 give 20 and 200 file records.
    const Json page = Json::parse(datasetPage(20, int(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(standardSerializers().deserialize<List<DatasetRead>>(page));
    }
}
BENCHMARK(BM_ReadDatasetPage)->Arg(1)->Arg(10);

void BM_WriteDatasetPage(benchmark::State& state)
{
    const auto page = standardSerializers().deserialize<List<DatasetRead>>(Json::parse(datasetPage(20, 10)));
    for (auto _ : state) {
        // Times both steps, records to Json and Json to text, whereas the read benchmark leaves
        // the text out.
        benchmark::DoNotOptimize(standardSerializers().serialize(page).dump());
    }
}
BENCHMARK(BM_WriteDatasetPage);

void BM_HashAndCompareDatasetPage(benchmark::State& state)
{
    const Json json = Json::parse(datasetPage(20, 10));
    const auto a = standardSerializers().deserialize<List<DatasetRead>>(json);
    // Built separately from the same Json, b equals a, so the comparison cannot stop early at a
    // difference.
    const auto b = standardSerializers().deserialize<List<DatasetRead>>(json);
    for (auto _ : state) {
        std::uint32_t h = 0;
        for (const auto& d : a) {
            // The differing uuids matter here: twenty equal hashes would cancel to 0 under XOR.
            h ^= d.hash();
        }
        benchmark::DoNotOptimize(h);
        benchmark::DoNotOptimize(a == b);
    }
}
BENCHMARK(BM_HashAndCompareDatasetPage);

}  // namespace

BENCHMARK_MAIN();
