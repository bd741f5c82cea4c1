# Sources of the store subsystem.
list(APPEND KIVO_SOURCES
  src/store/data_bank.cpp
  src/store/declared_vars.cpp
  src/store/file_io.cpp
  src/store/fix_bank.cpp
  src/store/fix_types.cpp
  src/store/group_home.cpp
  src/store/lastdata.cpp
  src/store/mac_fix_bank.cpp
  src/store/run_record_file.cpp
  src/store/store_files.cpp
  src/store/store_lock.cpp
  src/store/vam_file.cpp
  src/store/vam_layout.cpp
  src/store/tseries.cpp
  src/store/vesk_bank.cpp
  src/store/vesk_date.cpp
  src/store/vesk_message.cpp
  src/store/year_cache.cpp
  src/store/year_transfer.cpp
)
