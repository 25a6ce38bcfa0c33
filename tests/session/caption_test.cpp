/*
 * Checks that repeated progress reports collapse to one caption per changed percentage, and that a
 * removed handler receives nothing more.
 */
#include "session/caption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/progress.h"

namespace {

TEST(Caption, ProgressIsSentOnlyWhenThePercentageChanges) {
  std::vector<std::string> captions;
  SetCaptionHandler([&](const std::string& text) { captions.push_back(text); });
  TProgress progress{"Emitting Global Photon..."};
  for (int i = 0; i <= 1000; ++i) ShowProgress(progress, ProgressPercent(i, 1000));
  ShowCaption("Ready");
  SetCaptionHandler(nullptr);
  ShowCaption("dropped");
  // The 1001 calls yield 101 captions, 0% to 100%, and "Ready" makes 102.
  ASSERT_EQ(captions.size(), 102u);
  EXPECT_EQ(captions[0], "Emitting Global Photon...0%");
  EXPECT_EQ(captions[100], "Emitting Global Photon...100%");
  EXPECT_EQ(captions[101], "Ready");
}

}  // namespace
