#pragma once
// Small file helpers for the language selector's tests, beside the widget
// tests' application, picture and wait helpers.
#include <QByteArray>
#include <QFile>
#include <QString>

#include "client/widgets/tests/TestApp.h"

inline void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
}

inline QByteArray ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
