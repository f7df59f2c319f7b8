#pragma once
// The interface is Chinese, or English when the settings ask for it. Every text that has
// both forms is chosen here, so windows, messages and logic objects choose alike.

#include <QString>

inline QString LangText(bool english, const char* chinese, const char* englishText) {
    return QString::fromUtf8(english ? englishText : chinese);
}

// The same choice for the many captions of one window: const TLangText text(english);
// then text("保存", "Save").
class TLangText {
public:
    explicit TLangText(bool english)
        : FEnglish(english) {}
    QString operator()(const char* chinese, const char* englishText) const {
        return LangText(FEnglish, chinese, englishText);
    }

private:
    bool FEnglish;
};
