// A shared library without the tool entry points: the host must skip it.
extern "C" int someUnrelatedFunction()
{
    return 42;
}
