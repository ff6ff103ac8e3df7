// A signed-link download from the stand-in store on loopback (1 GiB by default; SONDRIX_BENCH_DOWNLOAD_MIB
// changes it) through our streamed, verified download, against curl fetching the same link from the same
// server in the same run. Prints the throughput of both and the ratio.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "client/file_download.h"
#include "devserver/dev_server.h"
#include "rest/http/http_client.h"
#include "support/run_task.h"

using namespace sondrix;
using namespace sondrix::bench;

namespace {

const QString kKey = QStringLiteral("bench/object.bin");

struct Fixture {
    QTemporaryDir dir;
    devserver::DevServer server{[] {
        devserver::DevServerOptions o;
        o.seedBasic = false;
        o.requestLogEntries = 0;
        return o;
    }()};
    rest::http::HttpClient client{[] {
        rest::http::BaseOptions b;
        b.connectTimeout = std::chrono::seconds(15);
        return b;
    }()};
    qint64 size = 0;
    QString target;

    Fixture()
    {
        const qint64 mib = qEnvironmentVariableIntValue("SONDRIX_BENCH_DOWNLOAD_MIB") > 0
                               ? qEnvironmentVariableIntValue("SONDRIX_BENCH_DOWNLOAD_MIB")
                               : 1024;
        size = mib * 1024 * 1024;
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i) {
            bytes[i] = char((i * 2654435761u) >> 13);
        }
        server.state().objects.insert(kKey, bytes);
        server.listen();
        target = dir.filePath(QStringLiteral("download.bin"));
    }
    QUrl link() const { return QUrl(server.signedLink("GET", kKey)); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_SignedDownload(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        testing::runTask(client::downloadAndVerify(f.client, f.link(), f.target, f.size, QStringLiteral("bench")),
                         std::chrono::minutes(10));
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    QFile::remove(f.target);
}

void BM_SignedDownload_Curl(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), f.target,
                                            f.link().toString(QUrl::FullyEncoded)});
        // The server lives on this thread: keep its event loop turning while curl reads.
        if (!testing::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, std::chrono::minutes(10)) ||
            curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    QFile::remove(f.target);
}

}  // namespace

BENCHMARK(BM_SignedDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignedDownload_Curl)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Logs and folders go into a private home, never the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const bool console = consoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The results go to the real standard output; what the application logs prints goes to standard error,
    // so a JSON reader sees the results alone.
    std::ostream results(std::cout.rdbuf());
    std::cout.rdbuf(std::cerr.rdbuf());
    RatioReporter ratios({{"signed-link download (ours vs curl)", "BM_SignedDownload/real_time",
                           "BM_SignedDownload_Curl/real_time", 1.2}});
    benchmark::JSONReporter json;
    benchmark::BenchmarkReporter& reporter = console ? static_cast<benchmark::BenchmarkReporter&>(ratios) : json;
    reporter.SetOutputStream(&results);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    results.flush();
    std::cout.rdbuf(results.rdbuf());
    benchmark::Shutdown();
    return 0;
}
