#pragma once
// The test writer of live files, run as a process of its own: the HDF5 library is never entered from two
// threads of this one, and the reader follows a file another program writes, as in real use.
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#ifdef SONDRIX_HDF5_SWMR_WRITER

namespace sondrix::plotengine::testing {

class WriterProcess {
public:
    // `mode` is the writer's second argument (a width, or "--axis-and-data"); `option` its optional third.
    WriterProcess(const QString& file, const QString& mode, const QString& option = {})
    {
        QStringList arguments{file, mode};
        if (!option.isEmpty()) {
            arguments << option;
        }
        process_.start(QStringLiteral(SONDRIX_HDF5_SWMR_WRITER), arguments);
        EXPECT_TRUE(process_.waitForStarted(30000));
        expect("ready");
    }
    ~WriterProcess()
    {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    // Sends a command and waits for its answer, which must begin with `answer`.
    void command(const char* text, const char* answer)
    {
        send(text);
        expect(answer);
    }
    void send(const char* text)
    {
        process_.write(text);
        process_.write("\n");
        process_.waitForBytesWritten(30000);
    }
    // Whether an answer beginning with `prefix` has arrived, without waiting for one.
    bool answered(const char* prefix)
    {
        process_.waitForReadyRead(0);
        return process_.canReadLine() && process_.readLine().startsWith(prefix);
    }
    QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    void expect(const char* prefix)
    {
        while (!process_.canReadLine()) {
            ASSERT_TRUE(process_.waitForReadyRead(60000)) << "writer gave no answer: " << errors().toStdString();
        }
        EXPECT_TRUE(process_.readLine().startsWith(prefix)) << prefix;
    }
    QProcess process_;
};

}  // namespace sondrix::plotengine::testing

#endif
