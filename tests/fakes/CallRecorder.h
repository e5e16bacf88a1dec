#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <type_traits>

// Records calls as "Name(arg, arg)" lines in the order they were made.
class CallRecorder
{
public:
    QStringList Calls;
    QList<QThread *> CallingThreads; // one per call, for code that may be called from other threads

    template <typename... Args> void record(const QString &name, const Args &...args)
    {
        QStringList texts;
        (texts.append(toText(args)), ...);
        Calls.append(name + u'(' + texts.join(QStringLiteral(", ")) + u')');
        CallingThreads.append(QThread::currentThread());
    }
    // Calls whose line starts with prefix (a name, or a name and its first arguments).
    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &call : Calls) {
            if (call.startsWith(prefix))
                found.append(call);
        }
        return found;
    }
    bool wasCalled(const QString &name) const { return !callsStartingWith(name + u'(').isEmpty(); }

private:
    static QString toText(const QString &value) { return value; }
    static QString toText(const char *value) { return QString::fromUtf8(value); }
    static QString toText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString toText(const QStringList &value) { return u'[' + value.join(QStringLiteral(", ")) + u']'; }
    template <typename T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
    static QString toText(T value)
    {
        if constexpr (std::is_enum_v<T>)
            return QString::number(static_cast<std::underlying_type_t<T>>(value));
        else
            return QString::number(value);
    }
    template <typename T> static QString toText(const T *pointer)
    {
        return pointer ? QStringLiteral("0x") + QString::number(reinterpret_cast<quintptr>(pointer), 16)
                       : QStringLiteral("null");
    }
};
