/*
 * Registers a global googletest environment during static initialisation, so that one QApplication
 * lives from before the first test until after the last.
 */
#include "QtTestEnvironment.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(QDir::setCurrent(QtTestEnvironment::sourceRoot()));
        application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application.reset(); }

private:
    // QApplication holds argc by reference and argv by pointer, so both are members that outlive
    // it.
    int argc = 1;
    char name[16] = "tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new Environment());

} // namespace

QString QtTestEnvironment::sourceRoot()
{
    return QString::fromUtf8(SURFEL_STUDIO_SOURCE_DIR);
}
