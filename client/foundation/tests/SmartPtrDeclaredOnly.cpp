// Code that sees only a declaration of the class it holds: the smart pointer
// tests drop the last reference here.
#include "client/foundation/SmartPtr.h"

struct SeenWhole;

void ReleaseWhereOnlyDeclared(AUTO::CSmartPtr<SeenWhole>& p) { p.Release(); }

void ReplaceWhereOnlyDeclared(AUTO::CSmartPtr<SeenWhole>& p, const AUTO::CSmartPtr<SeenWhole>& other) { p = other; }
