// The boot-event migrations.
#include <gtest/gtest.h>

#include "migration_fixture.hpp"

namespace vexo::test::updater {
namespace {
} // namespace
} // namespace vexo::test::updater
