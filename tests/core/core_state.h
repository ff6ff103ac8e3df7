#pragma once
// A fresh HOME plus fresh process-wide core state (settings, preference store, value holders, log) per test.
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "support/temp_home.h"

namespace sondrix::testing {

inline void resetCoreState(const core::Clock* clock = nullptr)
{
    core::SettingsManager::resetForTests();
    core::StorageService::resetForTests(clock);
    core::globals_detail::resetValueNotifiersForTests();
    core::AppLogger::resetForTests();
}

class CoreStateTest : public TempHomeTest {
protected:
    void SetUp() override { resetCoreState(); }
    void TearDown() override { resetCoreState(); }
};

}  // namespace sondrix::testing
