#pragma once
// A whole file as bytes, for the checks of generated and installed files.

#include <QByteArray>
#include <QFile>
#include <QString>

// Empty when the file cannot be read; the callers compare with what they need.
inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}
