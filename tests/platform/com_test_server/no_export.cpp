// A shared library that is no COM server: it exports nothing the runtime looks for.
extern "C" int ComTestNotAServer() { return 1; }
