// Every unit-test process starts with the subsystems registered with the
// chat connection, as the program does before its first window.
#include <gtest/gtest.h>

#include "shell/subsystems.h"

namespace {

class SubsystemsRegistered : public testing::Environment {
public:
    void SetUp() override { RegisterSubsystems(); }
};

const testing::Environment *const kRegistered = testing::AddGlobalTestEnvironment(new SubsystemsRegistered);

} // namespace
