// Leaks one block from a timer's slot, as a careless event handler would. Its stack runs through
// Qt's event loop; the sanitizer pass must still report it, so the leak suppressions may only name
// libraries that leak on their own.
#include <QCoreApplication>
#include <QTimer>

namespace {

int* volatile lastBlock = nullptr;

[[gnu::noinline]] void leakOneBlock()
{
    lastBlock = new int[16];
    lastBlock = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTimer::singleShot(0, &application, [] {
        leakOneBlock();
        QCoreApplication::quit();
    });
    return application.exec();
}
