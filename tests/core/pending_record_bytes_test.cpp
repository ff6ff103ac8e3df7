// The crash copy of the record log: what is pending is written once, in order, across the ring's end, and
// records that did not fit are named in a note instead of being silently lost.
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/pending_record_bytes.h"
#include "support/qt_print.h"

using sondrix::core::PendingRecordBytes;

namespace {

class PendingRecordBytesTest : public ::testing::Test {
protected:
    // What writePending gives, read back from a real file.
    QByteArray written(PendingRecordBytes& bytes)
    {
        const QString path = dir_.filePath(QStringLiteral("out.txt"));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        bytes.writePending(fd);
        ::close(fd);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir_;
    std::unique_ptr<PendingRecordBytes> bytes_ = std::make_unique<PendingRecordBytes>();
};

TEST_F(PendingRecordBytesTest, WritesWhatIsPendingOnceAndOnlyWhatCameSince)
{
    bytes_->append("one\n");
    bytes_->append("two\n");
    EXPECT_EQ(written(*bytes_), QByteArray("one\ntwo\n"));
    EXPECT_EQ(written(*bytes_), QByteArray());
    bytes_->append("three\n");
    EXPECT_EQ(written(*bytes_), QByteArray("three\n"));
}

TEST_F(PendingRecordBytesTest, WhatTheFileHoldsIsNotWrittenAgain)
{
    bytes_->append("flushed\n");
    const auto upTo = bytes_->end();
    bytes_->append("pending\n");
    bytes_->consumeTo(upTo);
    EXPECT_EQ(written(*bytes_), QByteArray("pending\n"));
}

TEST_F(PendingRecordBytesTest, RecordsRunAcrossTheEndOfTheRingInOrder)
{
    // Fill most of the ring, let the file take it, then add records that wrap around.
    const QByteArray filler(static_cast<qsizetype>(PendingRecordBytes::capacity - 10), 'x');
    bytes_->append(filler);
    bytes_->consumeTo(bytes_->end());
    bytes_->append("0123456789abcdef\n");
    bytes_->append("next\n");
    EXPECT_EQ(written(*bytes_), QByteArray("0123456789abcdef\nnext\n"));
}

TEST_F(PendingRecordBytesTest, RecordsThatDoNotFitAreCountedInANote)
{
    const QByteArray big(static_cast<qsizetype>(PendingRecordBytes::capacity - 4), 'x');
    bytes_->append(big);
    bytes_->append("does not fit\n");
    bytes_->append("nor this\n");
    bytes_->append("ok\n");  // 3 bytes: fits in the 4 left
    const QByteArray out = written(*bytes_);
    EXPECT_TRUE(out.startsWith(big + "ok\n"));
    EXPECT_TRUE(out.endsWith("(2 more records were lost at exit)\n")) << out.right(60).toStdString();
    // A flush that wrote the missed records clears the count.
    bytes_->append("late\n");
    bytes_->append(QByteArray(static_cast<qsizetype>(PendingRecordBytes::capacity), 'y'));
    EXPECT_EQ(bytes_->takeMissed(), 1u);
    EXPECT_EQ(written(*bytes_), QByteArray("late\n"));
}

}  // namespace
