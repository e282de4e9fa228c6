// Code line marks: the fixed name of each guarded step that can report a failure. They travel as
// text into the error report and are never parsed. The spelling is part of the report format
// (CLM_SDlLibLoad and CLM_FFAddTaskToMeged included), so keep it exactly as it stands.
#pragma once

namespace vidorra {

inline constexpr const char* CLM_LoadProfiles = "CLM_LoadProfiles";
inline constexpr const char* CLM_LoadFormats = "CLM_LoadFormats";
inline constexpr const char* CLM_InitProfiles = "CLM_InitProfiles";
inline constexpr const char* CLM_FFAVLibLoad = "CLM_FFAVLibLoad";
inline constexpr const char* CLM_FFLoadAVLib2 = "CLM_FFLoadAVLib2";
inline constexpr const char* CLM_SDlLibLoad = "CLM_SDlLibLoad";
inline constexpr const char* CLM_LoadAVLib = "CLM_LoadAVLib";
inline constexpr const char* CLM_FFPlayerOpen = "CLM_FFPlayerOpen";
inline constexpr const char* CLM_FFPlayer2LoadAVLib = "CLM_FFPlayer2LoadAVLib";
inline constexpr const char* CLM_FFPlayer2Open = "CLM_FFPlayer2Open";
inline constexpr const char* CLM_FFPlayer1LoadAVLib = "CLM_FFPlayer1LoadAVLib";
inline constexpr const char* CLM_SDlLibLoad1 = "CLM_SDlLibLoad1";
inline constexpr const char* CLM_FFPlayer1Open = "CLM_FFPlayer1Open";
inline constexpr const char* CLM_SDlLibLoad2 = "CLM_SDlLibLoad2";
inline constexpr const char* CLM_PaintCropArea = "CLM_PaintCropArea";
inline constexpr const char* CLM_ValuesToCropArea = "CLM_ValuesToCropArea";
inline constexpr const char* CLM_ValuesToPreviewArea = "CLM_ValuesToPreviewArea";
inline constexpr const char* CLM_CropSet = "CLM_CropSet";
inline constexpr const char* CLM_ProfileChoosing = "CLM_ProfileChoosing";
inline constexpr const char* CLM_ProfileDrawCell = "CLM_ProfileDrawCell";
inline constexpr const char* CLM_FormatsDrawCell = "CLM_FormatsDrawCell";
inline constexpr const char* CLM_SettingProfile = "CLM_SettingProfile";
inline constexpr const char* CLM_SetCropFilters = "CLM_SetCropFilters";
inline constexpr const char* CLM_FFAddTaskToMerged = "CLM_FFAddTaskToMerged";
inline constexpr const char* CLM_FFAddInputFileToMerged = "CLM_FFAddInputFileToMerged";
inline constexpr const char* CLM_FFAddTaskToMeged = "CLM_FFAddTaskToMeged";
inline constexpr const char* CLM_SetOutputFile = "CLM_SetOutputFile";
inline constexpr const char* CLM_SetOutputFileMerge = "CLM_SetOutputFileMerge";
inline constexpr const char* CLM_Terminate = "CLM_Terminate";
inline constexpr const char* CLM_Shut = "CLM_Shut";
inline constexpr const char* CLM_RegDataWrite = "CLM_RegDataWrite";
inline constexpr const char* CLM_ProbeLoadFile = "CLM_ProbeLoadFile";
inline constexpr const char* CLM_WriteFileInfo = "CLM_WriteFileInfo";
inline constexpr const char* CLM_DetectBars = "CLM_DetectBars";
inline constexpr const char* CLM_ProbeTracks = "CLM_ProbeTracks";
inline constexpr const char* CLM_AddSubtitleFile = "CLM_AddSubtitleFile";
inline constexpr const char* CLM_JobListWrite = "CLM_JobListWrite";
// Beyond the original set: fitting a job into a size.
inline constexpr const char* CLM_FitIntoSize = "CLM_FitIntoSize";
// Beyond the original set: adding a folder, watch folders.
inline constexpr const char* CLM_AddFolder = "CLM_AddFolder";
inline constexpr const char* CLM_WatchFolder = "CLM_WatchFolder";
// Beyond the original set: a cut without encoding, at a key picture.
inline constexpr const char* CLM_KeyPictureCut = "CLM_KeyPictureCut";

}  // namespace vidorra
