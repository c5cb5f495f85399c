#include "FileBuffer.h"
#include "TestApplication.h"

#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file of several pieces (the read takes 32 MB at a time): Esc stops the read itself, before
// the rest comes in, and nothing is kept.
TEST(FileBufferTest, EscWhileALargeFileComesInStopsTheRead)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("large.xyz");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(80) << 20));
    }
    QObject receiver;
    QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    FileBuffer buffer;
    QString error;
    EXPECT_FALSE(buffer.load(path, &error));
    EXPECT_EQ(error.toStdString(), "opening was cancelled");
    EXPECT_EQ(buffer.size(), 0u);

    // Without Esc the same file comes in whole.
    QCoreApplication::processEvents();
    EXPECT_TRUE(buffer.load(path, &error)) << error.toStdString();
    EXPECT_EQ(buffer.size(), std::size_t(80) << 20);
}

} // namespace
