import { nativeCore } from "../shared/core";
import { startPage } from "../shared/page";
import { OverlayController } from "./controller";
import { Overlay } from "./Overlay";
import "./overlay.css";

const controller = new OverlayController(nativeCore);
controller.start();
// The page root brings the interface language, which the copied notice is shown in; the
// language is read again when it shows, as the main window may have changed it since.
const store = startPage(nativeCore, () => <Overlay controller={controller} />, document.getElementById("root")!);
let shown = controller.state.view;
controller.subscribe((page) => {
  if (page.view === "copied" && shown !== "copied") void store.then((settings) => settings.load());
  shown = page.view;
});
