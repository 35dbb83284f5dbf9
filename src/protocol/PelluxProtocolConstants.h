/*
 * Gives the protocol's names, words and numbers one spelling, so that code building a message and
 * code reading it cannot drift apart. The texts are character arrays: == between two of them
 * compares addresses, so one side has to be wrapped in a string type such as QLatin1String. The
 * field numbers reach beyond the messages, because FieldCatalogue takes its enum and its field
 * count from them and records keep them as keys. Changing a value here therefore affects stored
 * records as well as traffic.
 */
#pragma once

// The words of the service protocol, shared by the client and the local service.

// Methods (the request's command attribute).
inline constexpr char kPelluxProtocol_Function_CheckAccount[] = "CheckAccount";
// ReUpload ends in this same word, so commands have to be compared whole and with case, not by
// searching for a part.
inline constexpr char kPelluxProtocol_Function_Upload[] = "Upload";
inline constexpr char kPelluxProtocol_Function_GetFileList[] = "GetFileList";
inline constexpr char kPelluxProtocol_Function_GetFileData[] = "GetFileData";
inline constexpr char kPelluxProtocol_Function_Delete[] = "Delete";
inline constexpr char kPelluxProtocol_Function_ReUpload[] = "ReUpload";

// Elements and attributes.
inline constexpr char kPelluxProtocolParameter_request[] = "request";
inline constexpr char kPelluxProtocolParameter_response[] = "response";
inline constexpr char kPelluxProtocolParameter_command[] = "command";
inline constexpr char kPelluxProtocolParameter_version[] = "version";
// The Response_result numbers below use 0 for success, which is also what Qt's toInt returns for
// text that is no number. A reader needs the conversion's ok flag to tell a missing or garbled
// result from a success.
inline constexpr char kPelluxProtocolParameter_result[] = "result";
inline constexpr char kPelluxProtocolParameter_mailaddress[] = "mailaddress";
inline constexpr char kPelluxProtocolParameter_password[] = "password";
inline constexpr char kPelluxProtocolParameter_aid[] = "aid";
inline constexpr char kPelluxProtocolParameter_fileID[] = "fileID";
inline constexpr char kPelluxProtocolParameter_fileIDList[] = "fileIDList";
inline constexpr char kPelluxProtocolParameter_binaryData[] = "binaryData";
inline constexpr char kPelluxProtocolParameter_dataType[] = "dataType";
inline constexpr char kPelluxProtocolParameter_priority[] = "priority";
inline constexpr char kPelluxProtocolParameter_selector[] = "selector";
inline constexpr char kPelluxProtocolParameter_creator[] = "creator";
inline constexpr char kPelluxProtocolParameter_statusFilter[] = "statusFilter";
inline constexpr char kPelluxProtocolParameter_modifiedAfter[] = "modifiedAfter";
inline constexpr char kPelluxProtocolParameter_nextModifiedAfter[] = "nextModifiedAfter";
inline constexpr char kPelluxProtocolParameter_fileList[] = "fileList";
// Also the beginning of fileID, fileIDList and fileList, so a prefix test cannot pick out this
// name.
inline constexpr char kPelluxProtocolParameter_file[] = "file";
inline constexpr char kPelluxProtocolParameter_status[] = "status";
inline constexpr char kPelluxProtocolParameter_statusCode[] = "statusCode";
inline constexpr char kPelluxProtocolParameter_lastModified[] = "lastModified";
inline constexpr char kPelluxProtocolParameter_withImage[] = "withImage";
inline constexpr char kPelluxProtocolParameter_textAttributeList[] = "textAttributeList";
inline constexpr char kPelluxProtocolParameter_textAttribute[] = "textAttribute";
inline constexpr char kPelluxProtocolParameter_type[] = "type";
inline constexpr char kPelluxProtocolParameter_value[] = "value";
inline constexpr char kPelluxProtocolParameter_error[] = "error";
inline constexpr char kPelluxProtocolParameter_extraProperties[] = "extraProperties";
inline constexpr char kPelluxProtocolParameter_acceptedTime[] = "acceptedTime";
inline constexpr char kPelluxProtocolParameter_committedTime[] = "committedTime";
inline constexpr char kPelluxProtocolParameter_rotation[] = "rotation";
inline constexpr char kPelluxProtocolParameter_deletingFileList[] = "deletingFileList";
inline constexpr char kPelluxProtocolParameter_deletingFile[] = "deletingFile";
// Begins with a capital, unlike the other element and attribute names; XML names are
// case-sensitive, so the spelling has to stay exactly so.
inline constexpr char kPelluxProtocolParameter_Rework[] = "Rework";

// File status words.
inline constexpr char kPelluxProtocolParameter_Status_accepted[] = "accepted";
inline constexpr char kPelluxProtocolParameter_Status_ocring[] = "ocring";
inline constexpr char kPelluxProtocolParameter_Status_committed[] = "committed";
inline constexpr char kPelluxProtocolParameter_Status_rejected[] = "rejected";
inline constexpr char kPelluxProtocolParameter_Status_removed[] = "removed";
// A word for the filter, not a status a file can have. It contains "removed", so a substring
// search for that status would match it too.
inline constexpr char kPelluxProtocolParameter_StatusFilter_all_with_removed[] = "all_with_removed";

// Result values.
inline constexpr int kPelluxProtocolParameter_Response_result_SUCCESS = 0;
inline constexpr int kPelluxProtocolParameter_Response_result_NO_SUCH_ACCOUNT = 102;
inline constexpr int kPelluxProtocolParameter_Response_result_FILE_ID_ALREADY_EXISTS = 121;
inline constexpr int kPelluxProtocolParameter_Response_result_NO_SUCH_FILE = 122;
inline constexpr int kPelluxProtocolParameter_Response_result_INTERNAL_CONNECTION_ERROR = 301;
inline constexpr int kPelluxProtocolParameter_Response_result_UNSUPPORTED_COMMAND = 311;

// Content types: requests, and the service's report of an internal failure.
inline constexpr char kPelluxProtocol_RequestContentType[] = "application/xml; charset=utf-8";
inline constexpr char kPelluxProtocol_ErrorContentType[] = "application/x-tarvo-halvern-error-message";

// The endpoint paths under the service's base address.
inline constexpr char kPelluxProtocol_AppPath[] = "/Halvern/app/";
inline constexpr char kPelluxProtocol_UserPagePath[] = "/Halvern/meishi/";

// The field type numbers of text attributes (the field catalogue, records/FieldCatalogue.h); they
// run from 1 up to (not including) the bound _Max.
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Name = 1;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Name_Kana = 2;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_CompanyName = 3;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_CompanyName_Kana = 4;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Department = 5;
// Records keep these numbers as text keys ("6" for this one), so renumbering would make existing
// records show their texts under other fields.
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Position = 6;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_PostalCode = 7;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Address = 8;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Building = 9;
// From here on the keys have two digits. A map sorted by its text keys puts "10" before "2", so
// walking a record's attributes does not give the fields in number order.
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_PhoneNumber = 10;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Fax = 11;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Cellular = 12;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Email = 13;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Url = 14;
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value_Note = 15;
// One past the last field, so FieldCatalogue counts 16 - 1 = 15 fields and typeOf turns the key
// "16" into 0. A new field takes this number and moves the bound up; the enum, both name arrays
// and the export order need an entry as well, since a std::array with too few initializers still
// compiles and leaves the last name null.
inline constexpr int kPelluxProtocolParameter_textDataList_blockAttribute_Value__Max = 16;
