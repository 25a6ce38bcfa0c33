#pragma once
// The window caption as the program sees it: a text sink that a front end
// installs. The CPU stages' progress reaches it as "<Stage><percent>%".

#include <functional>
#include <string>

using TCaptionHandler = std::function<void(const std::string&)>;

// Installs the handler for captions and for the CPU stages' progress; an
// empty handler drops both (the default).
void SetCaptionHandler(TCaptionHandler handler);
void ShowCaption(const std::string& text);
