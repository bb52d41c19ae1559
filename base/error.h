#pragma once
// The one failure type of the core: it carries the exact message the user sees (UTF-8).

#include <stdexcept>
#include <string>
#include <utility>

namespace mira {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    // The same message for the user, with a short reason for developers
    // ("bit count 3"): it tells apart refusals that look alike to the user.
    Error(const std::string& message, std::string reason) : std::runtime_error(message), reason_(std::move(reason)) {}

    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// The text of the error box for a message: a "." is appended when the last
// character sorts after ".", so Japanese messages end with one.
std::string errorBoxText(const std::string& message);

// Replaces the first "%s" of a message template with the argument.
std::string formatMessage(const std::string& templ, const std::string& arg);

namespace msg {
inline constexpr const char* kCannotOpenFile = "ファイル %s は開けません";
inline constexpr const char* kCannotCreateFile = "ファイル %s を作成できません";
inline constexpr const char* kInvalidBitmap = "ビットマップイメージが不正です";
inline constexpr const char* kStreamReadError = "ストリームからの読み込みエラー";
inline constexpr const char* kStreamWriteError = "ストリームへの書き込みエラー";
inline constexpr const char* kDivisionByZero = "ゼロによる除算";
inline constexpr const char* kOutOfResources = "システム リソースが足りません";
inline constexpr const char* kMemoLimit = "文字列の大きさが メモ の制限を越えました";
}  // namespace msg

}  // namespace mira
