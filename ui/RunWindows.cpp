#include "ui/RunWindows.h"

#include <QImage>
#include <QPixmap>

#include "generation/Generation.h"
#include "i18n/Languages.h"
#include "platform/widgets.h"
#include "ui/AboutWindow.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"

namespace {

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

std::vector<std::string> TWindowSettings::PictureMasks() {
  std::vector<std::string> masks;
  auto* list = optionsWindow->FileExtentionList;
  const int rows = list->RowCount();
  for (int i = 0; i < rows; ++i) {
    if (list->Checked(i)) masks.push_back("*" + list->Row(i)->text(0).toStdString());
  }
  return masks;
}

std::vector<std::string> TWindowSettings::PictureFolders() {
  const QListWidget* folders = optionsWindow->ListBox3;
  if (!optionsWindow->CheckBox8->isChecked() || folders->count() == 0) {
    return {optionsWindow->DirTree1->SelectedPath()};
  }
  std::vector<std::string> list;
  for (int i = 0; i < folders->count(); ++i) list.push_back(folders->item(i)->text().toStdString());
  return list;
}

int TWindowSettings::ThumbnailWidth() { return optionsWindow->SpinEdit2->Value(); }
int TWindowSettings::MaxThumbnailWidth() { return optionsWindow->SpinEdit2->MaxValue(); }
bool TWindowSettings::KeepRatio() { return optionsWindow->CheckBox2->isChecked(); }
int TWindowSettings::JpegQuality() { return optionsWindow->SpinEdit1->Value(); }
std::string TWindowSettings::ThumbnailFolder() { return TextOf(optionsWindow->Edit1); }
std::string TWindowSettings::ThumbnailPrefix() { return TextOf(optionsWindow->Edit5); }
bool TWindowSettings::UpdateOnly() { return mainWindow->RadioButton1->isChecked(); }
bool TWindowSettings::Statistics() { return mainWindow->CheckBox3->isChecked(); }
bool TWindowSettings::Preview() { return mainWindow->CheckBox4->isChecked(); }
std::string TWindowSettings::PageTitle() { return TextOf(optionsWindow->HTMLEdit1); }
std::string TWindowSettings::PageName() { return TextOf(optionsWindow->HTMLEdit2); }
int TWindowSettings::PicturesPerPage() { return optionsWindow->HTMLSpinEdit1->Value(); }
int TWindowSettings::FirstPageNumber() { return optionsWindow->HTMLSpinEdit2->Value(); }
int TWindowSettings::PictureBorder() { return optionsWindow->HTMLSpinEdit3->Value(); }
bool TWindowSettings::TableLayout() { return optionsWindow->Table->isChecked(); }
int TWindowSettings::TableColumns() { return optionsWindow->NBcoloSpinEdit->Value(); }
int TWindowSettings::TableBorder() { return optionsWindow->LargColoSpinEdit->Value(); }
int TWindowSettings::TableAlignmentIndex() { return optionsWindow->AlignComboBox->currentIndex(); }
bool TWindowSettings::ShowFileSize() { return optionsWindow->Taille->isChecked(); }

std::vector<std::string> TWindowSettings::HeaderLines() {
  if (!optionsWindow->CheckBox10->isChecked()) return {};
  return MemoLines(optionsWindow->HTMLMemo1);
}

std::vector<std::string> TWindowSettings::FooterLines() {
  if (!optionsWindow->CheckBox11->isChecked()) return {};
  return MemoLines(optionsWindow->HTMLMemo2);
}

std::array<std::string, 5> TWindowSettings::MetaContents() {
  const OptionsWindow* o = optionsWindow;
  return {TextOf(o->MetaContent1), TextOf(o->MetaContent2), TextOf(o->MetaContent3),
          TextOf(o->MetaContent4), TextOf(o->MetaContent5)};
}

std::uint32_t TWindowSettings::BackgroundColor() { return optionsWindow->ColorDialog1.Color; }
std::uint32_t TWindowSettings::TextColor() { return optionsWindow->ColorDialog2.Color; }
std::string TWindowSettings::Version() { return aboutWindow->VersionHint(); }
std::string TWindowSettings::LanguageText(int key) { return Text(key); }

void TWindowReporter::SetBusy(bool busy) {
  if (busy) {
    errorsBefore_ = CounterValue(mainWindow->Label14);
    ::SetBusy(true);
    mainWindow->Animate2->show();
    mainWindow->Animate2->SetActive(true);
    return;
  }
  mainWindow->Animate2->SetActive(false);
  mainWindow->Animate2->hide();
  mainWindow->Gauge1->hide();
  mainWindow->Gauge1->setValue(0);
  ::SetBusy(false);
}

bool TWindowReporter::AbortRequested() { return ::AbortRequested; }
void TWindowReporter::ProcessEvents() { platform::ProcessMessages(); }

void TWindowReporter::ShowCounters(const RunCounters& c) {
  mainWindow->Gauge1->setMaximum(c.total);
  mainWindow->Gauge1->setValue(c.progress);
  mainWindow->Gauge1->show();
  SetCounter(mainWindow->Label10, c.total);
  SetCounter(mainWindow->Label11, c.written);
  SetCounter(mainWindow->Label8, c.handled);
  SetCounter(mainWindow->Label14, static_cast<std::int64_t>(errorsBefore_) + c.errors);
}

void TWindowReporter::ActionLine(int key, const std::string& subject) {
  AddActionLine(key, subject);
}

void TWindowReporter::ErrorLine(int key, const std::string& subject) { AddErrorLine(key, subject); }

void TWindowReporter::ShowPreview(const formats::Image& image) {
  const QImage view(image.pixels.data(), image.width, image.height,
                    static_cast<qsizetype>(image.Stride()), QImage::Format_RGB888);
  mainWindow->Image1->setPixmap(QPixmap::fromImage(view.copy()));
}

void TWindowReporter::StartStatistics() { StartRunStatistics(); }

void TWindowReporter::RecordTick(std::uint32_t ownMs, std::uint32_t runMs) {
  ::RecordTick(ownMs, runMs);
}

void TWindowReporter::UpdateStatistics() { ::UpdateStatistics(); }

void GenerateThumbnails() {
  TWindowSettings settings;
  TWindowReporter reporter;
  GenerateThumbnails(settings, reporter);
}

void GenerateHtmlPages() {
  TWindowSettings settings;
  TWindowReporter reporter;
  GenerateHtmlPages(settings, reporter);
}
