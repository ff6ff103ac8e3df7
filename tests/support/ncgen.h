#pragma once
// NetCDF4 files as the netCDF library writes them: CDL text turned into a file by Debian's `ncgen`
// (package netcdf-bin, installed by scripts/setup). A missing tool fails the test that needs it.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

namespace sondrix::testing {

// Writes `cdl` next to `ncPath` and runs `ncgen -k nc4 -o ncPath`. Returns false (with a test failure
// that says why) when the tool is missing or refuses the text.
inline bool writeNetcdf4(const QString& ncPath, const QString& cdl)
{
    const QString ncgen = QStandardPaths::findExecutable(QStringLiteral("ncgen"));
    if (ncgen.isEmpty()) {
        ADD_FAILURE() << "ncgen is missing: install the Debian package netcdf-bin (scripts/setup does)";
        return false;
    }
    const QString cdlPath = ncPath + QStringLiteral(".cdl");
    QFile file(cdlPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(cdl.toUtf8()) < 0) {
        ADD_FAILURE() << "cannot write " << cdlPath.toStdString();
        return false;
    }
    file.close();
    QProcess process;
    process.start(ncgen, {QStringLiteral("-k"), QStringLiteral("nc4"), QStringLiteral("-o"), ncPath, cdlPath});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "ncgen failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

}  // namespace sondrix::testing
