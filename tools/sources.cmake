# Sources of the writer library (paths relative to tools/).
list(APPEND KIVO_WRITER_SOURCES
  bank_image.cpp
  command_line.cpp
  csv.cpp
  file_util.cpp
  fix_bank_writer.cpp
  group_list.cpp
  groups_writer.cpp
  html_page.cpp
  layout.cpp
  mac_fix_bank_writer.cpp
  model_generator.cpp
  replicate.cpp
  replication_commands.cpp
  report_command.cpp
  results_command.cpp
  run_folder.cpp
  run_outputs.cpp
  run_results.cpp
  sector_titles.cpp
  summarize.cpp
  svg_chart.cpp
  text_table.cpp
  vam_image.cpp
  vam_writer.cpp
  vesk_writer.cpp
)
