#pragma once
// The text of the exception being handled, for log lines (call inside a catch block only).
// THREADING: any thread.
#include <exception>

#include <QString>

#include "client/app_exception.h"

namespace sondrix::browser {

inline QString currentErrorText()
{
    try {
        throw;
    } catch (const client::AppException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace sondrix::browser
