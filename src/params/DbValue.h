#pragma once
// One value of a database row or of a bound statement parameter: null, an integer, a real
// number or a text. Text columns come back as text and integer columns as integers; the
// As... readers convert between them the way the parameter windows expect.

#include <QString>
#include <QtGlobal>
#include <concepts>
#include <variant>

class TDbValue {
public:
    TDbValue() = default;
    template <std::integral T>
    requires(!std::same_as<T, bool>) TDbValue(T v)
        : FValue(static_cast<qint64>(v)) {}
    TDbValue(double v)
        : FValue(v) {}
    TDbValue(const QString& v)
        : FValue(v) {}
    TDbValue(const char* v)
        : FValue(QString::fromUtf8(v)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }
    bool IsInteger() const { return std::holds_alternative<qint64>(FValue); }
    bool IsReal() const { return std::holds_alternative<double>(FValue); }
    bool IsText() const { return std::holds_alternative<QString>(FValue); }

    // Null gives the empty text, numbers their decimal text.
    QString AsString() const;
    // Null and a text that is no integer give 0; a real number is truncated, one outside the
    // 64-bit range saturates.
    qint64 AsLargeInt() const;
    int AsInteger() const { return static_cast<int>(AsLargeInt()); }
    // Null and a text that is no number give 0.
    double AsFloat() const;

    // Locate's comparison: numbers by value, otherwise the texts exactly; null equals only
    // null.
    bool SameAs(const TDbValue& other) const;

private:
    std::variant<std::monostate, qint64, double, QString> FValue;
};
