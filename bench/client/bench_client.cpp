// A signed-link download and upload with the stand-in store on loopback (1 GiB by default;
// SONDRIX_BENCH_DOWNLOAD_MIB changes it): our streamed, verified download against curl fetching the same link
// from the same server in the same run, and our verified upload (digests and all) against curl putting the
// same file to the same link. Prints the throughput of both and the ratios.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "client/file_download.h"
#include "client/file_uploader.h"
#include "devserver/dev_server.h"
#include "rest/http/http_client.h"
#include "support/run_task.h"

using namespace sondrix;
using namespace sondrix::bench;

namespace {

const QString kKey = QStringLiteral("bench/object.bin");
const QString kUploadKey = QStringLiteral("bench/upload.bin");

// The store runs on a thread of its own, as it runs apart from the client in real use: otherwise its work
// would share our side's thread but not curl's.
struct Fixture {
    QTemporaryDir dir;
    QThread serverThread;
    QObject anchor;  // lives on serverThread: what runs there is queued to it
    devserver::DevServer* server = nullptr;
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
        serverThread.start();
        anchor.moveToThread(&serverThread);
        onServer([&] {
            devserver::DevServerOptions o;
            o.seedBasic = false;
            o.requestLogEntries = 0;
            o.maxBufferedBytes = 0;  // an upload holds the whole file until it is complete
            server = new devserver::DevServer(o);
            server->state().objects.insert(kKey, bytes);
            server->listen();
        });
        target = dir.filePath(QStringLiteral("download.bin"));
    }
    ~Fixture()
    {
        onServer([this] { delete server; });
        serverThread.quit();
        serverThread.wait();
    }
    template <typename F>
    void onServer(F work)
    {
        QMetaObject::invokeMethod(&anchor, work, Qt::BlockingQueuedConnection);
    }
    QUrl link()
    {
        QUrl out;
        onServer([&] { out = QUrl(server->signedLink("GET", kKey)); });
        return out;
    }
    QUrl uploadLink()
    {
        QUrl out;
        onServer([&] { out = QUrl(server->signedLink("PUT", kUploadKey)); });
        return out;
    }

    // The file both uploads send: the stored object's bytes, written once.
    QString uploadSource()
    {
        const QString path = dir.filePath(QStringLiteral("upload.bin"));
        if (!QFile::exists(path)) {
            QByteArray bytes;
            onServer([&] { bytes = server->state().objects.value(kKey); });
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size) {
                return {};
            }
        }
        return path;
    }
    // Whether the store holds the whole file; frees it for the next upload.
    bool takeUpload()
    {
        bool whole = false;
        onServer([&] {
            whole = server->state().objects.value(kUploadKey).size() == size;
            server->state().objects.remove(kUploadKey);
        });
        return whole;
    }
};

std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture()
{
    if (!fixtureSlot()) {
        fixtureSlot() = std::make_unique<Fixture>();
    }
    return *fixtureSlot();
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
        if (!testing::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, std::chrono::minutes(10)) ||
            curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    QFile::remove(f.target);
}

void BM_SignedUpload(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString source = f.uploadSource();
    for (auto _ : state) {
        const client::UploadResult result =
            testing::runTask(client::uploadFileWithRetry(f.client, source, f.uploadLink()), std::chrono::minutes(10));
        if (!result.uploaded() || result.attempts != 1 || !f.takeUpload()) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.size);
}

void BM_SignedUpload_Curl(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString source = f.uploadSource();
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-T"), source,
                    f.uploadLink().toString(QUrl::FullyEncoded)});
        if (!testing::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, std::chrono::minutes(10)) ||
            curl.exitCode() != 0 || !f.takeUpload()) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.size);
}

}  // namespace

BENCHMARK(BM_SignedUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignedUpload_Curl)->Unit(benchmark::kMillisecond)->UseRealTime();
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
    RatioReporter ratios(
        {{"signed-link download (ours vs curl)", "BM_SignedDownload/real_time", "BM_SignedDownload_Curl/real_time",
          1.2},
         {"signed-link upload (ours vs curl)", "BM_SignedUpload/real_time", "BM_SignedUpload_Curl/real_time", 1.2}});
    benchmark::JSONReporter json;
    benchmark::BenchmarkReporter& reporter = console ? static_cast<benchmark::BenchmarkReporter&>(ratios) : json;
    reporter.SetOutputStream(&results);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    results.flush();
    std::cout.rdbuf(results.rdbuf());
    fixtureSlot().reset();
    benchmark::Shutdown();
    return 0;
}
