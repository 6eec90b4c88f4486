#pragma once
// A list of entries that a script walks forwards and backwards. Each read
// needs a map variable (kind 9, through its reference) and fills it from the
// entry; a variable of another kind gets the error text of string 40321.
#include <QString>

#include "client/script/BasicAccess.h"
#include "client/script/Variable.h"

class IListAccess : public IBasicAccess {
public:
    // False at the end of the list (once; the next read starts again) or on error.
    virtual bool ReadNext(S_VARIABLE& variable, QString& error) = 0;
    virtual bool ReadPrev(S_VARIABLE& variable, QString& error) = 0;
};
