#include "ui/RunWindows.h"

#include <QImage>
#include <QPixmap>

#include "generation/Generation.h"
#include "i18n/Languages.h"
#include "platform/widgets.h"
#include "settings/Options.h"
#include "ui/About.h"
#include "ui/Logs.h"
#include "ui/Procedures.h"
#include "ui/Unit1.h"

namespace {

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

std::vector<std::string> TWindowSettings::PictureMasks() {
  std::vector<std::string> masks;
  auto* list = OptionsForm->FileExtentionList;
  const int rows = list->RowCount();
  for (int i = 0; i < rows; ++i) {
    if (list->Checked(i)) masks.push_back("*" + list->Row(i)->text(0).toStdString());
  }
  return masks;
}

std::vector<std::string> TWindowSettings::PictureFolders() {
  const QListWidget* folders = OptionsForm->ListBox3;
  if (!OptionsForm->CheckBox8->isChecked() || folders->count() == 0) {
    return {OptionsForm->DirTree1->SelectedPath()};
  }
  std::vector<std::string> list;
  for (int i = 0; i < folders->count(); ++i) list.push_back(folders->item(i)->text().toStdString());
  return list;
}

int TWindowSettings::ThumbnailWidth() { return OptionsForm->SpinEdit2->Value(); }
int TWindowSettings::MaxThumbnailWidth() { return OptionsForm->SpinEdit2->MaxValue(); }
bool TWindowSettings::KeepRatio() { return OptionsForm->CheckBox2->isChecked(); }
int TWindowSettings::JpegQuality() { return OptionsForm->SpinEdit1->Value(); }
std::string TWindowSettings::ThumbnailFolder() { return TextOf(OptionsForm->Edit1); }
std::string TWindowSettings::ThumbnailPrefix() { return TextOf(OptionsForm->Edit5); }
bool TWindowSettings::UpdateOnly() { return Form1->RadioButton1->isChecked(); }
bool TWindowSettings::Statistics() { return Form1->CheckBox3->isChecked(); }
bool TWindowSettings::Preview() { return Form1->CheckBox4->isChecked(); }
std::string TWindowSettings::PageTitle() { return TextOf(OptionsForm->HTMLEdit1); }
std::string TWindowSettings::PageName() { return TextOf(OptionsForm->HTMLEdit2); }
int TWindowSettings::PicturesPerPage() { return OptionsForm->HTMLSpinEdit1->Value(); }
int TWindowSettings::FirstPageNumber() { return OptionsForm->HTMLSpinEdit2->Value(); }
int TWindowSettings::PictureBorder() { return OptionsForm->HTMLSpinEdit3->Value(); }
bool TWindowSettings::TableLayout() { return OptionsForm->Table->isChecked(); }
int TWindowSettings::TableColumns() { return OptionsForm->NBcoloSpinEdit->Value(); }
int TWindowSettings::TableBorder() { return OptionsForm->LargColoSpinEdit->Value(); }
int TWindowSettings::TableAlignmentIndex() { return OptionsForm->AlignComboBox->currentIndex(); }
bool TWindowSettings::ShowFileSize() { return OptionsForm->Taille->isChecked(); }

std::vector<std::string> TWindowSettings::HeaderLines() {
  if (!OptionsForm->CheckBox10->isChecked()) return {};
  return MemoLines(OptionsForm->HTMLMemo1);
}

std::vector<std::string> TWindowSettings::FooterLines() {
  if (!OptionsForm->CheckBox11->isChecked()) return {};
  return MemoLines(OptionsForm->HTMLMemo2);
}

std::array<std::string, 5> TWindowSettings::MetaContents() {
  const TOptionsForm* o = OptionsForm;
  return {TextOf(o->MetaContent1), TextOf(o->MetaContent2), TextOf(o->MetaContent3),
          TextOf(o->MetaContent4), TextOf(o->MetaContent5)};
}

std::uint32_t TWindowSettings::BackgroundColor() { return OptionsForm->ColorDialog1.Color; }
std::uint32_t TWindowSettings::TextColor() { return OptionsForm->ColorDialog2.Color; }
std::string TWindowSettings::Version() { return AboutForm->VersionHint(); }
std::string TWindowSettings::LanguageText(int key) { return Text(key); }

void TWindowReporter::SetBusy(bool busy) {
  if (busy) {
    errorsBefore_ = CounterValue(Form1->Label14);
    ::SetBusy(true);
    Form1->Animate2->show();
    Form1->Animate2->SetActive(true);
    return;
  }
  Form1->Animate2->SetActive(false);
  Form1->Animate2->hide();
  Form1->Gauge1->hide();
  Form1->Gauge1->setValue(0);
  ::SetBusy(false);
}

bool TWindowReporter::AbortRequested() { return ::AbortRequested; }
void TWindowReporter::ProcessEvents() { platform::ProcessMessages(); }

void TWindowReporter::ShowCounters(const RunCounters& c) {
  Form1->Gauge1->setMaximum(c.total);
  Form1->Gauge1->setValue(c.progress);
  Form1->Gauge1->show();
  SetCounter(Form1->Label10, c.total);
  SetCounter(Form1->Label11, c.written);
  SetCounter(Form1->Label8, c.handled);
  SetCounter(Form1->Label14, static_cast<std::int64_t>(errorsBefore_) + c.errors);
}

void TWindowReporter::ActionLine(int key, const std::string& subject) {
  AddActionLine(key, subject);
}

void TWindowReporter::ErrorLine(int key, const std::string& subject) { AddErrorLine(key, subject); }

void TWindowReporter::ShowPreview(const formats::Image& image) {
  const QImage view(image.pixels.data(), image.width, image.height,
                    static_cast<qsizetype>(image.Stride()), QImage::Format_RGB888);
  Form1->Image1->setPixmap(QPixmap::fromImage(view.copy()));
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
