#include "menus/renumber_menus.h"

#include "dos/environment.h"

void RenumberMenus(Dos& dos, Console& console, const std::string& menu_host_dir,
                   const RenumberContext& context, const std::string& start_dir,
                   const std::string& contact_line) {
  MenuPlan plan = PlanMenuRenumbering(dos, menu_host_dir, context);
  WriteMenuChanges(dos, plan);
  ReportMenuProblems(dos, console, plan, start_dir, contact_line);
}

std::string ContactLineSetting(const Environment& env) {
  // An empty value is taken as unset: a header line that names no one
  // helps nobody.
  std::optional<std::string> contact = env.Get("TAMBRIEL_CONTACT");
  if (contact && !contact->empty()) return *contact;
  return "The Person Who Looks After This Board's Menus";
}
