// CKKelmBase: the start-up and shut-down calls of the geometry library. The
// program calls initialize once at the end of its start-up, before any
// operation that reaches the geometry kernel, and cleanUp once when it
// exits; both on its user-interface thread.
#pragma once

class CKKelmBase {
public:
    CKKelmBase() = default;
    CKKelmBase(const CKKelmBase&) = default;
    CKKelmBase& operator=(const CKKelmBase&) = default;
    virtual ~CKKelmBase() = default;

    // Creates the kernel's memory manager (its table of 100 free entries).
    static void initialize();
    // Releases the memory manager; afterwards every kernel allocation fails
    // until initialize is called again. Calling it twice, or without
    // initialize, does nothing more.
    static void cleanUp();

    // Whether initialize has been called (and cleanUp not since).
    static bool isInitialized();
    // Throws a CKException that says so when the kernel is not set up: an
    // operation that needs the kernel fails loudly instead of answering an
    // empty result that looks like an empty drawing.
    static void requireInitialized();
};
