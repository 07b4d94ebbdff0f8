import { render } from "preact";

import { invoke, listen } from "../ipc";
import { OverlayController } from "./controller";
import { Overlay } from "./Overlay";
import "./overlay.css";

const controller = new OverlayController({ invoke, listen });
controller.start();
render(<Overlay controller={controller} />, document.getElementById("root")!);
