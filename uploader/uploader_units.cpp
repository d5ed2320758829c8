#include "uploader/uploader_units.h"

#include "engine/shared_settings.h"
#include "listings/dir_cache.h"
#include "platform/app_folder.h"
#include "platform/qt/message_box.h"
#include "uploader/global_application.h"

void UploaderUnitsStartUp() {
  SharedSettingsStartUp();
  GlobalConfirmQuestion = [](const std::string& Text) { return plat::ConfirmYesNo(Text); };
  CreateDirCacheFolder();
  std::string folder = plat::AppFolder();
  AppProfilesFolder = (folder == "/" ? folder : folder + "/") + "Profiles";
  FavoritesList = std::make_unique<TFavoritesClass>();
}

void UploaderUnitsShutDown() {
  FavoritesList.reset();
  AppProfilesFolder.clear();
  SchedulerPath.clear();
  GlobalConfirmQuestion = nullptr;
  SharedSettingsShutDown();
}
