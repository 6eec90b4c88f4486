#pragma once
// A system library opened by its soname on first use instead of linked into
// the program, for libraries that are large to map at every start while most
// sessions never call them (libcurl, libzip and what they bring with them).
//
// The library stays loaded for the rest of the process: its calls are kept in
// function pointers that outlive any scope that could unload it.
// Threads: open and bind once (e.g. inside a function-local static's
// initializer); the bound calls may then be used from any thread.

class CSystemLibrary {
public:
    // Opens soname (e.g. "libzip.so.4"); Loaded() says whether it was found.
    explicit CSystemLibrary(const char* soname);

    bool Loaded() const { return m_Handle != nullptr; }

    // Binds call to the library's symbol name. False (and call null) when the
    // library is not loaded or lacks the symbol.
    template <class F>
    bool Bind(F& call, const char* name) const {
        call = reinterpret_cast<F>(Symbol(name));
        return call != nullptr;
    }

private:
    void* Symbol(const char* name) const;

    void* m_Handle;
};
